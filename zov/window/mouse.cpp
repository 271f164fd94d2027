// Mouse presses, releases, double clicks and moves of the window procedure, and the
// right-click menu.
#include "zov/window/mouse.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/clipboard.h"
#include "platform/processes/shell_open.h"
#include "platform/window/cursor.h"
#include "platform/window/focus.h"
#include "platform/window/mouse.h"
#include "platform/window/popup_menu.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "zov/window/background_graphic.h"
#include "zov/window/caret.h"
#include "zov/window/display_list.h"
#include "zov/window/focus_field.h"
#include "zov/window/hover.h"
#include "zov/window/input_queues.h"
#include "zov/window/launcher.h"
#include "zov/window/links.h"
#include "zov/window/pan_window.h"
#include "zov/window/scrolling.h"
#include "zov/window/tip_window.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/window_commands.h"
#include "zov/window/xor_drawing.h"

namespace {

// How far (twids) a release in drag mode must lie from the press to drop a dragged item.
constexpr int32_t kDragDistance = 100;

// Reports found while the display list is held go out once it is let go: a full queue
// waits for the script, which may itself wait for the display list.
class Deferred {
 public:
  // The record is copied into the step, so the report keeps the id and point of the moment it was
  // found, even if the item is gone when Run sends it.
  void Record(OWindow* w, const MouseRecord& record) { steps_.push_back([w, record] { QueueMouseRecord(w, record); }); }
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Runs the steps in the order they were added and leaves them in the list, so call it once,
  // after the display lock's block has closed.
  void Run() {
    for (auto& step : steps_) step();
  }

 private:
  std::vector<std::function<void()>> steps_;
};

// Right and bottom are outside: a box from 0 to 100 holds 99 but not 100, so touching boxes never
// share a point, and an empty one holds none.
bool Contains(const TwidRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool DragMode(const OWindow* w) { return (w->flags2 & kWf2DragMode) != 0; }

// The kinds that a press in drag mode picks up to move.
bool MovesInDragMode(uint8_t kind) {
  switch (kind) {
    case kItemRectangle: case kItemLine: case kItemEllipse: case kItemPolygon: case kItemRoundRect:
      return true;
    default:
      return false;
  }
}

int32_t HotId(const OWindow* w) { return w->hot_item ? w->hot_item->mouse_id : 0; }

platform::Point Twids(const OWindow* w, int32_t x, int32_t y) {
  return {PixelsToTwidsXScrolled(w, x), PixelsToTwidsYScrolled(w, y)};
}

void ShowCursor(uint32_t id) { platform::SetCursor(platform::LoadCursor(id)); }

// A press on an item: captured items and, in drag mode, every item report it; pictures
// (and in drag mode shapes) start moving.
void PressItem(OWindow* w, DisplayItem* item, int32_t code, Deferred& later) {
  const platform::Point p = w->press_twid;
  if (!w->finished && ((item->flags & kIfFromCapture) || DragMode(w))) {
    int32_t modifier = MouseModifier(w);
    if (item->kind == kItemImage || (DragMode(w) && MovesInDragMode(item->kind))) {
      TheMouseDrag().move = true;
      if (modifier == 3) ShowCursor(platform::IDC_SIZEALL);
    }
    later.Record(w, {item->mouse_id, code, p.x, p.y, modifier});
  }
  if (w->focus_field) HideCaretOutsideFields(w);
  // Kept so that ClearPressedRect can redraw the same area on release without the item.
  w->pressed_rect = item->rect;
  InvalidateTwidRect(w, item->rect, false);
}

// A press on no item: a field whose box holds the point takes the focus; a text item there
// is selected, or deselected when it was. True when a field or a text item was chosen.
bool PressText(OWindow* w, int32_t code, Deferred& later) {
  const platform::Point p = w->press_twid;
  if (!w->finished && (w->flags & kWfReportEmptyPresses) && !w->hot_item) {
    later.Record(w, {0, code, p.x, p.y, MouseModifier(w)});
  }
  PageCell* cell = FindPageCell(w, p.x, p.y, true);
  DisplayItem* text = nullptr;
  // The first hit in the chain decides: a text found before a field ends the scan. Without a cell,
  // text stays null.
  for (DisplayItem* i = cell ? cell->items : nullptr; i && !text; i = i->next) {
    if (!Contains(i->rect, p.x, p.y)) continue;
    if (auto* field = std::get_if<FieldData>(&i->data); field && Contains(field->box, p.x, p.y)) {
      if (w->focus_field != field) {
        later.Then([w, i] { SendFocusField(w, i); });
      }
      return true;
    }
    if (i->kind == kItemText) text = i;
  }
  if (!text || (text->flags & kIfExcluded) || !w->text_selectable) return false;
  InvalidateTwidRect(w, text->rect, true);
  // A second press takes the selection back; the false answer keeps RightClick from running its
  // callback.
  if (text == w->selected_text_item) {
    w->selected_text_item = nullptr;
    return false;
  }
  w->selected_text_item = text;
  w->selected_start = 0;
  w->selected_length = static_cast<int32_t>(std::get<TextData>(text->data).text.size());
  DropFocusField(w);
  return true;
}

// The text a clicked launcher item stands for: its own, or for a rectangle the first text
// of the cell whose corner lies inside it. False when there is none.
bool LauncherText(OWindow* w, const DisplayItem* item, int32_t x, int32_t y, std::string* text, bool* script) {
  const DisplayItem* source = item->kind == kItemText ? item : nullptr;
  if (item->kind == kItemRectangle || item->kind == kItemRoundRect) {
    PageCell* cell = FindPageCell(w, x, y, true);
    for (DisplayItem* i = cell ? cell->items : nullptr; i && !source; i = i->next) {
      // Only the text's top-left corner is tested: a rectangle from 0, 0 to 1000, 400 takes a text
      // whose corner is at 100, 80, even if the text runs past the edge.
      if (i->kind == kItemText && Contains(item->rect, i->rect.left, i->rect.top)) source = i;
    }
  }
  if (!source) return false;
  *text = std::get<TextData>(source->data).text;
  *script = (source->flags & kIfExcluded) != 0;
  return true;
}

// The band's pixels wait for paint: one more to the right and below, where its outline runs.
void InvalidateBand(OWindow* w) {
  const platform::Rect& b = w->rubber_band;
  platform::Rect area{b.left, b.top, b.right + 1, b.bottom + 1};
  platform::InvalidateRect(w->hwnd, &area, true);
}

void ClearPressedRect(OWindow* w) {
  DisplayLock list(w);
  InvalidateTwidRect(w, w->pressed_rect, true);
  // Emptied so that a second call on the same release, from LeftButtonUp or MouseMessage, finds an
  // empty rectangle.
  w->pressed_rect = {};
}

// The end of an edge drag: the cursor goes back and the guide line goes.
void EndEdgeDrag(OWindow* w) {
  w->flags &= ~kWfEdgeDrags;
  ShowCursor((w->flags2 & kWf2WaitCursor) ? platform::IDC_WAIT : platform::IDC_ARROW);
  EraseGuideLine();
}

// Drag mode's share of a left release; true when the release is fully handled. Sets
// edge_ended when the release ended an edge drag.
bool DragModeRelease(OWindow* w, int32_t x, int32_t y, bool* edge_ended) {
  MouseDrag& drag = TheMouseDrag();
  bool hot;
  {
    DisplayLock list(w);
    hot = w->hot_item != nullptr;
  }
  // Either axis is enough: from a press at 1000, 1000, a release at 1050, 1150 is a drop, while
  // one at 1100, 1100 is exactly 100 away on both and goes on to the tests below.
  if (hot && (std::abs(x - w->press_twid.x) > kDragDistance || std::abs(y - w->press_twid.y) > kDragDistance)) {
    drag.rubber_band = false;
    if (drag.move) QueueMouseRecord(w, {0, kMouseLeftRelease, x, y, MouseModifier(w)});
    return true;
  }
  if (drag.rubber_band) {
    InvalidateBand(w);
    const platform::Rect& b = w->rubber_band;
    // Nine values: the code, the band's two corners, the press point and the release point. The
    // band is kept in pixels and converted here; the two points are in twids already.
    QueueCommand(w, {kRubberBandReport, PixelsToTwidsXScrolled(w, b.left), PixelsToTwidsYScrolled(w, b.top),
                     PixelsToTwidsXScrolled(w, b.right), PixelsToTwidsYScrolled(w, b.bottom), w->press_twid.x,
                     w->press_twid.y, x, y});
    drag.rubber_band = false;
    return true;
  }
  // Must come before EndEdgeDrag, which clears the flags MouseModifier reads; after it, the report
  // would no longer carry 1 or 2.
  QueueMouseRecord(w, {0, kMouseLeftRelease, x, y, MouseModifier(w)});
  if (w->flags & kWfEdgeDrags) {
    EndEdgeDrag(w);
    *edge_ended = true;
  }
  return false;
}

// A left release over an item while the script runs: a link opens; captured items report
// the release, others a click.
void ReleaseOnItem(OWindow* w, DisplayItem* item, int32_t x, int32_t y, bool edge_ended, Deferred& later) {
  if (item->flags & kIfClickable) {
    std::string url = LinkOfItem(item);
    if (!url.empty()) later.Then([url] { platform::ShellOpen(url); });
  }
  // The release that ended an edge drag was reported by DragModeRelease already.
  if (!edge_ended) {
    if ((item->flags & kIfFromCapture) || (w->flags2 & kWf2ReleaseReportsHotItem)) {
      // The item pressed has precedence over the item under the release: pressing item 7 and
      // letting go over item 9 reports 7.
      later.Record(w, {w->hot_item ? HotId(w) : item->mouse_id, kMouseLeftRelease, x, y, MouseModifier(w)});
    } else {
      // A press on empty ground was reported with id 0, so its release is too, in addition to the
      // click below.
      if (!w->hot_item && (w->flags & kWfReportEmptyPresses)) later.Record(w, {0, kMouseLeftRelease, x, y, MouseModifier(w)});
      OWindow* to = EventWindow(w);
      int32_t id = item->mouse_id;
      later.Then([to, id] { QueueCommand(to, {id}); });
      InvalidateTwidRect(w, item->rect, false);
    }
  }
  w->flags &= ~kWfEdgeDrags;
  // TrackHover ignores a move to the point in last_mouse; the reset lets a next move at the
  // release point count again.
  w->last_mouse = {0, 0};
}

void MouseMoved(OWindow* w, int32_t x, int32_t y, platform::WPARAM keys) {
  if (keys & (platform::MK_RBUTTON | platform::MK_MBUTTON)) return;
  const platform::Point p = Twids(w, x, y);
  if (TheMouseDrag().rubber_band) {
    if (DragMode(w)) {
      UpdateRubberBand(w, x, y);
      return;
    }
    // Outside drag mode the band belongs to the hot item: moves beyond its rectangle leave the
    // band as it was, and hovering waits until the release.
    bool hot, inside = false;
    {
      DisplayLock list(w);
      hot = w->hot_item != nullptr;
      if (hot) inside = Contains(w->hot_item->rect, p.x, p.y);
    }
    if (hot) {
      if (inside) UpdateRubberBand(w, x, y);
      return;
    }
  }
  if (int32_t command = w->mouse_move_command) {
    // The id is copied out first, because QueueCommand may block and must not do so with the
    // display list held.
    int32_t hot_id;
    {
      DisplayLock list(w);
      hot_id = HotId(w);
    }
    QueueCommand(EventWindow(w), {command, w->button_down, hot_id, p.x, p.y});
  }
  // Set before TrackHover, which compares it with last_mouse and looks for the item there; the
  // pixels passed on are for dragging the window itself.
  w->newest_mouse = p;
  TrackHover(w, x, y);
}

void LeftButtonUp(OWindow* w, int32_t x, int32_t y) {
  if ((w->flags & kWfClosing) || !w->button_down) return;
  // A release counts only after a WM_LBUTTONDOWN has set button_down, and clearing it here makes
  // it count once.
  w->button_down = 0;
  const platform::Point p = Twids(w, x, y);
  if (int32_t command = w->mouse_move_command) {
    int32_t hot_id;
    {
      DisplayLock list(w);
      hot_id = HotId(w);
    }
    QueueCommand(EventWindow(w), {command, 0, hot_id, p.x, p.y});
  }
  LeftRelease(w, p.x, p.y);
  ClearPressedRect(w);
}

void DoubleClick(OWindow* w, int32_t x, int32_t y) {
  const platform::Point p = Twids(w, x, y);
  int32_t id = 0;
  bool take_focus = true;
  {
    DisplayLock list(w);
    if (DisplayItem* item = ItemAt(w, p.x, p.y)) {
      id = item->mouse_id;
      take_focus = !(item->flags & kIfNoFocusTake);
    }
  }
  if (take_focus) platform::SetFocus(w->hwnd);
  platform::SetCapture(w->hwnd);
  QueueMouseRecord(w, {id, kMouseLeftDoubleClick, p.x, p.y, MouseModifier(w)});
}

// After a right press that left text selected: Copy puts it on the clipboard, Open hands it
// to the desktop (an address or a document, never a program).
void RightClickMenu(OWindow* w, int32_t x, int32_t y) {
  std::string text;
  // SelectedText gives a copy, so the display list is not held while the menu is open and waits
  // for the user.
  if (!SelectedText(w, &text)) return;
  platform::HMENU menu = platform::CreatePopupMenu();
  platform::AppendMenu(menu, platform::MF_STRING, kMenuCopy, "&Copy");
  platform::AppendMenu(menu, platform::MF_STRING, kMenuOpen, "&Open");
  platform::Point at{x, y};
  platform::ClientToScreen(w->hwnd, &at);
  // TPM_RETURNCMD makes the call answer the chosen entry instead of sending a command to the
  // window; a dismissed menu gives 0.
  int32_t chosen = platform::TrackPopupMenu(menu, platform::TPM_RETURNCMD | platform::TPM_RIGHTBUTTON, at.x, at.y, w->hwnd);
  platform::DestroyMenu(menu);
  if (chosen == kMenuCopy) platform::SetClipboardData(platform::CF_TEXT, text);
  if (chosen == kMenuOpen) platform::ShellOpen(text);
}

void RightButtonDown(OWindow* w, int32_t x, int32_t y) {
  platform::SetFocus(w->hwnd);
  HideTip(w);
  const platform::Point p = Twids(w, x, y);
  // The press comes first, since it may select the text under the pointer that the menu then
  // offers.
  RightClick(w, p.x, p.y);
  RightClickMenu(w, x, y);
}

}  // namespace

bool SelectedText(OWindow* w, std::string* text) {
  DisplayLock list(w);
  if (!w->selected_text_item) return false;
  // The start is clamped to the text: 7 in "Annual report" gives "report", a negative start the
  // whole text, and one past the end an empty string.
  const std::string& whole = std::get<TextData>(w->selected_text_item->data).text;
  *text = whole.substr(std::min<size_t>(std::max(w->selected_start, 0), whole.size()));
  return true;
}

MouseDrag& TheMouseDrag() {
  // One drag state for the process, allocated and never freed, so it outlasts static destruction
  // while window threads may still use it.
  static MouseDrag* drag = new MouseDrag();
  return *drag;
}

int32_t MouseModifier(const OWindow* w) {
  // An edge drag outranks a moving picture: 1 for a top or bottom edge, 2 for a left or right one,
  // 3 for a move.
  if (w->flags & kWfVerticalEdgeDrag) return 1;
  if (w->flags & kWfHorizontalEdgeDrag) return 2;
  return TheMouseDrag().move ? 3 : 0;
}

// Takes the point in twids. The display list is read and changed in one locked block; focus,
// capture and the reports follow it, because SetFocus sends messages that window procedures handle
// at once and queueing may block.
bool MousePress(OWindow* w, int32_t x, int32_t y, bool right) {
  const int32_t code = right ? kMouseRightPress : kMouseLeftPress;
  Deferred later;
  bool take_focus, chosen = false;
  {
    DisplayLock list(w);
    DisplayItem* item = ItemAt(w, x, y);
    take_focus = !(item && (item->flags & kIfNoFocusTake));
    if (w->selected_text_item) InvalidateTwidRect(w, w->selected_text_item->rect, true);
    w->hot_item = item;
    // PressItem and PressText read press_twid, so it is set before either runs.
    w->last_mouse = w->press_twid = {x, y};
    if (item) PressItem(w, item, code, later);
    else if (DragMode(w)) later.Record(w, {0, code, x, y, MouseModifier(w)});
    else chosen = PressText(w, code, later);
  }
  if (take_focus) platform::SetFocus(w->hwnd);
  platform::SetCapture(w->hwnd);
  later.Run();
  return chosen;
}

void RightClick(OWindow* w, int32_t x, int32_t y) {
  if (!MousePress(w, x, y, true)) return;
  std::function<void(OWindow*, int32_t, int32_t)> callback;
  {
    DisplayLock list(w);
    // Copied so that it runs with the display list let go and survives a change of the window's
    // callback meanwhile.
    callback = w->right_click_callback;
  }
  if (callback) callback(w, x, y);
}

void LeftRelease(OWindow* w, int32_t x, int32_t y) {
  MouseDrag& drag = TheMouseDrag();
  const bool running = !w->finished;
  if (running) ClearPressedRect(w);
  platform::ReleaseCapture();
  if (int32_t command = w->mouse_up_command) {
    // A mouse-up command replaces the band report: with the flag cleared here, DragModeRelease no
    // longer sees a band.
    if (drag.rubber_band) {
      InvalidateBand(w);
      drag.rubber_band = false;
    }
    QueueCommand(EventWindow(w), {command});
  }
  bool edge_ended = false;
  if (DragMode(w) && DragModeRelease(w, x, y, &edge_ended)) return;
  drag.rubber_band = false;
  w->last_click = {x, y};
  if (Contains(w->frozen_rect, x, y)) return;

  Deferred later;
  std::string launch_text;
  bool launch = false, launch_script = false;
  {
    DisplayLock list(w);
    DisplayItem* item = ItemAt(w, x, y);
    if (!item) {
      if ((w->flags & kWfReportEmptyPresses) && !w->hot_item) later.Record(w, {0, kMouseLeftRelease, x, y, MouseModifier(w)});
    } else {
      if (w->selected_text_item) InvalidateTwidRect(w, w->selected_text_item->rect, true);
      w->last_mouse = {x, y};
      if (running) ReleaseOnItem(w, item, x, y, edge_ended, later);
      else if (item->flags & kIfClickable) launch = LauncherText(w, item, x, y, &launch_text, &launch_script);
      // Cleared only after ReleaseOnItem, whose reports need MouseModifier to answer 3 for a move.
      drag.move = false;
    }
  }
  later.Run();
  // Comes last, since a launcher text may end the process and the reports must be out by then.
  if (launch) LaunchFromText(launch_text, launch_script);
}

void RightRelease(OWindow* w, int32_t x, int32_t y) {
  if (!w->finished) ClearPressedRect(w);
  EraseGuideLine();
  platform::ReleaseCapture();
  w->last_click = {x, y};
  Deferred later;
  {
    DisplayLock list(w);
    DisplayItem* item = ItemAt(w, x, y);
    if (!item) {
      if (DragMode(w) || (w->flags & kWfReportEmptyPresses)) later.Record(w, {0, kMouseRightRelease, x, y, 0});
    } else {
      if (w->selected_text_item) InvalidateTwidRect(w, w->selected_text_item->rect, true);
      w->last_mouse = {x, y};
      if (item->flags & kIfFromCapture) {
        later.Record(w, {w->hot_item ? HotId(w) : item->mouse_id, kMouseRightRelease, x, y, MouseModifier(w)});
      } else {
        if (!w->hot_item && (w->flags & kWfReportEmptyPresses)) later.Record(w, {0, kMouseRightRelease, x, y, MouseModifier(w)});
        OWindow* to = EventWindow(w);
        // The receiving window's offset tells right clicks from left ones: with offset 1000, item
        // 12 arrives as 1012.
        int32_t value = AddInt32(item->mouse_id, to->right_click_offset);
        later.Then([to, value] { platform::PostMessage(to->hwnd, platform::WM_COMMAND, kCommandQueueParameter, value); });
        InvalidateTwidRect(w, item->rect, true);
      }
    }
  }
  later.Run();
}

bool MouseMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  const int32_t x = platform::XOfLParam(lParam), y = platform::YOfLParam(lParam);
  switch (message) {
    case platform::WM_MOUSEMOVE:
      MouseMoved(w, x, y, wParam);
      if (!(wParam & (platform::MK_RBUTTON | platform::MK_MBUTTON)))
        BackgroundGraphicMouse(w, x, y, (wParam & platform::MK_LBUTTON) != 0);
      return true;
    case platform::WM_LBUTTONDOWN: {
      HideTip(w);
      // Stored in client pixels, because a dragged window moves by the pointer's pixel distance
      // from this point.
      w->press_pixel = {x, y};
      w->button_down = 1;
      w->rubber_band = {};
      const platform::Point p = Twids(w, x, y);
      MousePress(w, p.x, p.y, false);
      return true;
    }
    case platform::WM_LBUTTONUP:
      LeftButtonUp(w, x, y);
      return true;
    // Windows sends this in place of the second button-down, so the second press is reported as a
    // double click only.
    case platform::WM_LBUTTONDBLCLK:
      DoubleClick(w, x, y);
      return true;
    case platform::WM_RBUTTONDOWN:
      RightButtonDown(w, x, y);
      return true;
    case platform::WM_RBUTTONUP:
      if (w->flags & kWfClosing) return true;
      RightRelease(w, PixelsToTwidsXScrolled(w, x), PixelsToTwidsYScrolled(w, y));
      // RightRelease skips this for a finished window, so it is done here for both cases.
      ClearPressedRect(w);
      return true;
    case platform::WM_MBUTTONDOWN: {
      platform::SetFocus(w->hwnd);
      const auto style = static_cast<uint32_t>(platform::GetWindowLongPtr(w->hwnd, platform::GWL_STYLE));
      OpenPanWindow(w->hwnd, style & platform::WS_VSCROLL, style & platform::WS_HSCROLL, {x, y});
      return true;
    }
    case platform::WM_MOUSEWHEEL:
      return WheelTurned(w, platform::WheelDeltaOf(wParam), static_cast<uint32_t>(platform::LoWord(wParam)));
    case platform::WM_VSCROLL:
    case platform::WM_HSCROLL:
      ScrollByCode(w, message, platform::LoWord(wParam), static_cast<int32_t>(platform::HiWord(wParam)));
      return true;
    case platform::WM_GESTURE:
      return Gesture(w, static_cast<uint32_t>(wParam), y);
    default:
      return false;
  }
}

void ForgetMouseWindow(OWindow* w) {
  // TakeOverHover follows its pointer to the window hovered last, so this must run before the
  // window's memory goes.
  ForgetHoverWindow(w);
  ForgetGuideLineWindow(w);
}
