// The oWindow record: one per window a script shows. It holds the window's drawing state,
// its display list, its locks, and the conversions' inputs (resolution, zoom, scroll).
#pragma once
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/procon.h"
#include "platform/base/clock.h"
#include "platform/files/folderwatch.h"
#include "platform/gdi/types.h"
#include "platform/gdi/window_surface.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/thread.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/tray_icons.h"

struct PageCell;
struct DisplayItem;
struct FontEntry;
struct FieldValue;
struct BrushEntry;
struct AvlTree;
struct Value;
class FontCache;
class BrushCache;

using TwidRect = platform::Rect;

// A folder watched for the script: each change reaches the command queue as the command.
struct ChangeNotification {
  std::unique_ptr<platform::FolderWatch> watch;
  int32_t command;
};

// When the window wakes the script: at a day number and second of the day, then again after
// each step. A negative day or second means no wake-up is scheduled.
struct WakeupSchedule {
  std::function<void()> release;  // gives the script's semaphore one unit
  int32_t day = -1;
  int32_t second = -1;
  int32_t day_step = 0;
  int32_t second_step = 0;
};

// While paths are added to a menu, the submenus open at each level: menus[0] is the menu
// itself; names[j] is the title of the submenu open at level j, which is menus[j + 1].
struct MenuLevels {
  static constexpr int kSubmenuLevels = 10;
  std::array<uint32_t, kSubmenuLevels + 1> menus{};
  std::array<std::string, kSubmenuLevels> names;
};

// The notification-area icon a window shows: its id, the message its notifications come as.
constexpr uint32_t kTrayIconId = 300;
constexpr uint32_t kMsgTrayNotification = 32774;

// Bits of the first flag word.
enum : uint32_t {
  kWfLayerMask = 0x3,
  kWfFileMenu = 0x4,
  kWfExitProcess = 0x8,
  kWfStatusTitle = 0x10,
  kWfNewItemsExcluded = 0x20,
  kWfSubtractPhysicalOffset = 0x40,
  kWfAutoScroll = 0x80,
  kWfNoBeeps = 0x100,
  kWfHiddenUntilOutput = 0x200,
  kWfCaretInFieldsOnly = 0x400,
  kWfTrayIcon = 0x800,
  kWfChild = 0x1000,
  kWfClosesOnFocusLoss = 0x2000,
  kWfBusy = 0x4000,
  kWfNoFocusOnShow = 0x40000,
  kWfActionExit = 0x20000,
  kWfToolWindow = 0x80000,
  kWfExitGreyed = 0x100000,
  kWfHorizontalScrollBar = 0x1000000,
  kWfVerticalScrollBar = 0x2000000,
  kWfClosing = 0x200000,
  kWfDestroyed = 0x400000,
  kWfReportEmptyPresses = 0x800000,
  kWfCaptureFlag = 0x4000000,
  kWfKeysToScript = 0x8000000,
  kWfVerticalEdgeDrag = 0x10000000,
  kWfHorizontalEdgeDrag = 0x20000000,
  kWfEdgeDrags = 0x30000000,
  kWfEdgeResizable = 0x40000000,
  kWfTransparentImages = 0x80000000,
};

// Bits of the second flag word.
enum : uint32_t {
  kWf2NoGuideLines = 0x1,
  kWf2RepaintAfterScroll = 0x2,
  kWf2TopmostTool = 0x8,
  kWf2ReleaseReportsHotItem = 0x10,
  kWf2SizeChangesReported = 0x80,
  kWf2AutoPlayCancelled = 0x8000,
  kWf2CloseHides = 0x10000,
  kWf2ExitReportsOnly = 0x200000,
  kWf2F3IsAKey = 0x20000,
  kWf2QueueFieldControls = 0x80000,
  kWf2FieldsIgnoreMoves = 0x400000,
  kWf2WheelDoesNotScroll = 0x100,
  kWf2WaitCursor = 0x40000,
  kWf2Topmost = 0x20,
  kWf2PrintAt600 = 0x200,
  kWf2FaxMenu = 0x1000,
  kWf2Popup = 0x2000,
  kWf2SizingBorder = 0x800000,
  kWf2ChildWindow = 0x8000000,
  kWf2Clickable = 0x40,
  kWf2Excluded = 0x800,
  kWf2TextFlag100 = 0x100000,
  kWf2NoInvalidateOnRemove = 0x1000000,
  kWf2NotHitTestable = 0x2000000,
  kWf2NoErase = 0x10000000,
  kWf2Created = 0x20000000,
  kWf2TextInRect = 0x40000000,
  kWf2DragMode = 0x80000000,
};

// Bits of the third flag word.
enum : uint32_t {
  kWf3NoFocusTake = 0x1,
  kWf3BitmapSelected = 0x2,
  kWf3EndHomeAsKeys = 0x4,
  kWf3FocusToParent = 0x8,
  kWf3DragMovesWindow = 0x10,
  kWf3RemoveIgnoresLayers = 0x20,
  kWf3NeverShown = 0x40,
  kWf3ChildStaysOpen = 0x80,
  kWf3ArrowCodes = 0x100,
  kWf3NoFileMenu = 0x200,
};

struct OWindow {
  OWindow();
  ~OWindow();  // frees the display list, the caches and the input queues
  OWindow(const OWindow&) = delete;
  OWindow& operator=(const OWindow&) = delete;

  OWindow* next = nullptr;
  OWindow* parent = nullptr;
  PageCell* cells = nullptr;
  PageCell* last_cell = nullptr;
  std::string title;

  int32_t x = 0, y = 0, width = 0, height = 0;  // twids
  uint32_t hwnd = 0;  // the desktop's window, once the thread has made it
  int32_t show_command = 0;
  std::shared_ptr<platform::Thread> thread;
  std::atomic<int32_t> suspended{0};  // while set, the message loop drops every message
  int32_t last_process_id = 0;        // the program started last for the script
  // Queued as a command each time the window is activated; 0: none.
  std::atomic<int32_t> activate_command{0};
  int32_t thread_ended = 0;  // the message loop of a main window ended without exiting
  int32_t painted_once = 0;
  int32_t scroll_x = 0, scroll_y = 0;  // pixels
  int32_t print_origin_x = 0, print_origin_y = 0;
  int32_t extent_right = 0, extent_bottom = 0;
  int32_t dpi_x = 96, dpi_y = 96;
  int32_t print_dpi_x = 600, print_dpi_y = 600;

  // Taken around every change of the display list and while painting reads it; available
  // once the window exists.
  platform::Semaphore display_lock{0, 1};
  // Released once the window thread has made the window.
  platform::Semaphore ready{0, 1};
  // Held while painting and while removing items by mouse id.
  platform::Semaphore paint_lock{1, 1};

  uint16_t justification = 9;
  // Both threads change bits of the flag words.
  std::atomic<uint32_t> flags{0}, flags2{0}, flags3{0};
  int32_t current_x = 0, current_y = 0;
  int32_t page_width = 9900, page_height = 14025;
  int32_t line_height = 200;
  int32_t leading = 0;
  std::string font_face = "Courier New";
  double font_size = 8.0;
  int32_t font_angle = 0;
  double font_width = 0.0;
  std::unique_ptr<FontCache> font_cache;
  FontEntry* current_font = nullptr;
  BrushEntry* brush = nullptr;
  platform::Colour brush_colour = 0;
  int32_t brush_style = 0;
  int32_t gradient_colour = 0;
  int32_t gradient_horizontal = 0;
  std::atomic<int32_t> finished{0};
  platform::Colour text_colour = 0;
  int32_t print_aspect_x = 0, print_aspect_y = 0;
  std::unique_ptr<BrushCache> brush_cache;
  int32_t indent = 0;
  int32_t pen_width = 0;
  platform::Colour pen_colour = 0;
  int32_t pen_style = 0;
  int32_t largest_cell_left = 0, largest_cell_top = 0;
  double image_scale_x = 1.0, image_scale_y = 1.0;
  std::string link_url;
  platform::Point last_mouse;    // last processed mouse point, twids
  platform::Point newest_mouse;  // where the mouse moved last, twids
  TwidRect hover_rect;
  // Ids given to new items; the window thread clears the mouse id when the window scrolls.
  std::atomic<int32_t> mouse_id{0};
  std::atomic<int32_t> capture_id{0};
  TwidRect pressed_rect;
  int32_t text_selectable = 1;  // 0: a click does not select text items
  int32_t button_down = 0;      // the left button is down over the client area
  platform::Rect rubber_band;   // client pixels
  platform::Point press_pixel;  // client pixels of the last left press
  platform::Point press_twid;   // twids of the last press
  platform::Point last_click;   // twids of the last release, read by getclick
  // Pending XOR outlines around the hover item, removed before the next paint.
  TwidRect hover_outline;
  std::vector<platform::Point> hover_polygon;
  int16_t wheel_remainder = 0;  // wheel delta not yet turned into scroll steps
  int32_t gesture_y = 0, gesture_state = 0;  // touch panning
  int32_t last_move_tick = 0;  // the tick count when a tooltip was last shown
  AvlTree* tooltip_table = nullptr;
  // Called with the press point (twids) after a right press hit an item; the script sets
  // it under the display lock.
  std::function<void(OWindow*, int32_t, int32_t)> right_click_callback;
  // The scroll bars' ranges as last read.
  int32_t h_range_min = 0, h_range_max = 0, v_range_min = 0, v_range_max = 0;
  DisplayItem* selected_text_item = nullptr;
  int32_t selected_start = 0, selected_length = 0;
  DisplayItem* hover_item = nullptr;
  DisplayItem* hot_item = nullptr;
  void* focus_field = nullptr;  // the record of the field that has the focus
  std::atomic<int32_t> focused{0};  // the window has the keyboard focus
  // Moves of the output position the window thread has yet to follow (bit 1 << flag).
  std::atomic<uint32_t> output_moves{0};
  FieldValue* fields = nullptr;  // the fields shown, the last shown first
  platform::Colour background = 0xFFFFFF;
  int32_t printing = 0;  // 1 while the window is printed or faxed
  // The printer of the Print command (empty: the print dialog chooses) and the pages it
  // prints there; the fax printer; the settings every print job of the window takes.
  std::string printer_name;
  int32_t first_page = 1, last_page = INT32_MAX;
  std::string fax_printer;
  int32_t copies = 1;
  int32_t duplex = 0;      // 0 none, 1 long edge, 2 short edge
  int32_t paper_tray = 0;  // the printer's paper bin; 0 its own choice
  int32_t print_to_default = 0;
  // The modeless find dialog (0 while closed) and its request, which holds the find text.
  platform::FindReplace find_request;
  std::atomic<uint32_t> find_dialog{0};
  // The spreadsheet export, on the window thread: the column widths in characters, and
  // whether column-header items (item flag 4) are left out.
  std::vector<int32_t> column_widths;
  bool exclude_column_headers = false;
  platform::Colour transparent_colour = 0;
  int32_t raster_operation = platform::kR2CopyPen;
  int32_t physical_offset_x = 0, physical_offset_y = 0;
  int32_t printer_margin_x = 0, printer_margin_y = 0;
  int32_t client_width = 0, client_height = 0;  // twids
  double zoom = 1.0;
  TwidRect clip_rect;
  TwidRect frozen_rect;
  int32_t underline = 0;
  int32_t right_click_offset = 0;
  platform::Colour hot_colour = 0x65DFFE;
  // The background graphic (null: none); the point tuple whose handle the pointer is over,
  // and whether its highlight is drawn; the point tuple being dragged; the integers the
  // handles' points were given, the only values a drag writes.
  Value* graphic = nullptr;
  Value* hover_handle = nullptr;
  bool hover_highlighted = false;
  Value* dragged_handle = nullptr;
  std::vector<Value*> graphic_integers;

  // What the window thread reports and the script's builtins consume: typed characters one
  // byte each, mouse records of five 32-bit values, and commands as 32-bit values.
  ProCon* keyboard_queue = nullptr;
  ProCon* mouse_queue = nullptr;
  ProCon* command_queue = nullptr;
  // Released by each resize; a script waiting for any input wakes on it.
  platform::Semaphore input_semaphore{0, 1};
  // Command ids of the size reports; 0 leaves them unreported.
  std::atomic<int32_t> size_command{0};
  int32_t child_size_command = 0;
  // Command ids of the mouse and scroll reports, set by the script; 0 leaves them unreported.
  std::atomic<int32_t> mouse_move_command{0};
  std::atomic<int32_t> mouse_up_command{0};
  std::atomic<int32_t> scroll_command{0};
  std::atomic<int32_t> wheel_command{0};

  // The run's start and the time the status title shows last.
  platform::SystemTime start_time{};
  platform::SystemTime end_time{};
  int32_t ticks = 0;  // 100 ms ticks while the script runs
  int32_t repaint_pending = 0;  // the next status tick repaints the whole window
  // Written by the interpreter thread, served by the window thread's timers.
  std::mutex schedule_lock;
  std::vector<ChangeNotification> change_notifications;
  WakeupSchedule wakeup;

  // The cursor the wait cursor took the place of.
  uint32_t saved_cursor = 0;

  // The menu bar (menu_bar.menus[0], 0 for none) and the popup menu the tray menu shows
  // (made by its first item), with the submenus their paths opened last; the tray menu,
  // while it is shown; the notification-area icon's data.
  MenuLevels menu_bar;
  MenuLevels popup_menu;
  uint32_t tray_menu = 0;
  platform::NotifyIconData tray;

  // Its tip window, once the window's thread has made it.
  std::atomic<uint32_t> tip{0};

  // The picture the window paints into, and the part that waits for paint (client pixels).
  std::unique_ptr<platform::WindowSurface> surface;
  TwidRect pending_paint;
  bool pending_erase = false;
};

// Makes a record with the defaults, its caches and its input queues; the display lock is
// still taken.
std::unique_ptr<OWindow> NewOWindowRecord();
// The window exists: from now on adders may change its display list.
void ReleaseDisplayLock(OWindow* w);

// Frees every cell and item, under the display lock.
void FreeDisplayList(OWindow* w);

// Holds the display lock of a window for a scope.
class DisplayLock {
 public:
  explicit DisplayLock(OWindow* w);
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  OWindow* w_;
};
