// The report window's viewer: painting, scrolling, selection, drill, Find and Save as Text.
#include "reports/runtime/windowviewer.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "common/failure.h"
#include "common/reportservices.h"
#include "platform/desktop/atoms.h"
#include "platform/files/file.h"
#include "platform/gdi/window_surface.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/window/dialog.h"
#include "platform/window/focus.h"
#include "platform/window/message_box.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "reports/runtime/host.h"
#include "reports/runtime/hostservices.h"
#include "reports/runtime/output.h"

namespace {

// Shows a report's stored runs as pixels and acts on what the user does with them. WindowMessage
// is the way in on the window thread: it hands messages to painting, scrolling, selection, drill,
// Find, save or print, which all walk the one store_ slot by slot. Items lie in twids while the
// scroll origin is in pixels, so a click or a paint area is converted before it meets an item.
// Scrolling and selection draw no runs: they change the origin or selected_ and invalidate, and
// the next WM_PAINT shows the result. Window and printer share PaintViewer, told apart by the
// ViewerDevice passed in.
constexpr uint32_t kPrintCommand = 105;
constexpr uint32_t kSaveCommand = 108;
constexpr uint32_t kFindCommand = 110;

constexpr size_t kFindPatternSize = 256;
constexpr char kNotFoundText[] = "String not found";
constexpr char kNotFoundCaption[] = "Find . . .                 ";

constexpr char kSaveTitle[] = "TARVO Report Text File";
constexpr char kSaveFilterName[] = "Text File";
constexpr char kSaveFilterPattern[] = "*.txt";
// The size is tested after a run is appended, so a buffer can pass this by the length of that run
// and its line end.
constexpr size_t kSaveBufferSize = 65536;

constexpr char kNoPrinterText[] = "Failed to obtain a printer device context";
// Page extents as the report gives them, in twids. SetReportPaper compares both exactly for A4
// landscape and uses each alone as a limit for A3.
constexpr int32_t kA4Width = 9900;
constexpr int32_t kA4Height = 14025;
constexpr size_t kHostNameSize = 256;

constexpr platform::Colour kBlack = 0x000000;
constexpr platform::Colour kWhite = 0xFFFFFF;
// The default range of a scroll bar, over which the thumb stands for the whole sheet.
constexpr int32_t kBarRange = 100;

int32_t ClientWidth(platform::HWND window) {
  platform::Rect client;
  return platform::GetClientRect(window, &client) ? client.Width() : 0;
}

int32_t ClientHeight(platform::HWND window) {
  platform::Rect client;
  return platform::GetClientRect(window, &client) ? client.Height() : 0;
}

// The bar's position for a scroll origin, in proportion to the sheet's extent.
int32_t BarPosition(int32_t origin, int32_t extent) {
  // An empty sheet has extent 0, which would divide by zero below.
  if (extent <= 0) return 0;
  // Origin 480 on a sheet of 1920 pixels gives 480 * 100 / 1920 = 25. The origin may lie past the
  // extent, so 2400 gives 125 and is held at 100. The product is taken in 64 bits because a long
  // sheet's origin times 100 can pass 32.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{origin} * kBarRange / extent, 0, kBarRange));
}

// A part of a run, clamped to its text.
std::string_view Part(const std::string& text, int32_t start, int32_t length) {
  // For "abcdef" with start 4 and length 5, from is 4 and count is cut to the 2 bytes left, giving
  // "ef". A negative start counts as 0 and does not shorten the length. The result points into the
  // text, which must outlive it.
  size_t from = std::min<size_t>(static_cast<size_t>(std::max(start, 0)), text.size());
  size_t count = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), text.size() - from);
  return std::string_view(text).substr(from, count);
}

// The field of a run as a drill argument: in quotes, its own quotes left out.
std::string DrillField(const std::string& text, int32_t start, int32_t length) {
  std::string field;
  for (char c : Part(text, start, length)) {
    // A quote inside the field would end the quoting early and split the argument: 12" PIPE
    // becomes 12 PIPE and stays one argument.
    if (c != '"') field += c;
  }
  return platform::QuoteArgumentAlways(field);
}

}  // namespace

// The first callback holds this, so the viewer must stay at one address for as long as its store
// is used. An added item repaints only its own area, an erase the whole window; with no window
// yet, the store fills without any repaint.
WindowViewer::WindowViewer() {
  store_.OnItemAdded([this](const ViewerItem& item) { Invalidate(item); });
  store_.OnErased([] {
    if (platform::HWND window = ReportWindowHandle()) platform::InvalidateRect(window, nullptr, true);
  });
}

// Returns true for a message dealt with here, with *result left at 0, and false for one the caller
// still has to handle.
bool WindowViewer::WindowMessage(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam, platform::LRESULT* result) {
  *result = 0;
  switch (message) {
    case platform::WM_PAINT:
      Paint(window);
      return true;
    case platform::WM_VSCROLL:
    case platform::WM_HSCROLL:
      ScrollViewer(window, message == platform::WM_VSCROLL ? platform::SB_VERT : platform::SB_HORZ,
                   platform::LoWord(wParam), static_cast<int32_t>(platform::HiWord(wParam)));
      return true;
    case platform::WM_KEYDOWN:
      return ScrollKey(window, static_cast<uint32_t>(wParam));
    case platform::WM_LBUTTONDOWN:
      SelectRunAt(SheetX(lParam), SheetY(lParam));
      return true;
    case platform::WM_RBUTTONDOWN:
      DrillAt(SheetX(lParam), SheetY(lParam));
      return true;
    case platform::WM_COMMAND:
      switch (platform::LoWord(wParam)) {
        case kFindCommand:
          ShowFindDialog(window);
          return true;
        case kSaveCommand:
          SaveAsText();
          return true;
        case kPrintCommand:
          PrintReport(window);
          return true;
        default:
          return false;
      }
    default:
      // The number is registered at run time, so it can't be a case label. It is 0 until Find is
      // first opened, and the test against 0 keeps message 0 from matching then. Only for this
      // message is lParam a pointer to a FindReplace, so it is read after the match.
      if (message != 0 && message == findMessage_) {
        FindMessage(window, *reinterpret_cast<const platform::FindReplace*>(lParam));
        return true;
      }
      return false;
  }
}

// Painting.

void WindowViewer::PaintViewer(ViewerDevice& device, int32_t top, int32_t bottom) {
  platform::DeviceContext& dc = device.dc;
  // Runs may overlap, so text is drawn without its background and does not blot out what lies
  // beneath.
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColour(kBlack);
  // Each edge is converted on its own rather than adding a converted width, so two items that meet
  // at one twid position also meet at one pixel.
  auto x = [&device](int32_t twids) { return TwidsToPixels(twids, device.dpiX) - device.originX; };
  auto y = [&device](int32_t twids) { return TwidsToPixels(twids, device.dpiY) - device.originY; };
  // The bound is read once. An item added later invalidates its own area through the store's
  // callback, so another paint picks it up.
  int32_t last = std::min(SlotOf(bottom), store_.LastSlot());
  // A run of the slot above the band can reach down into it.
  for (int32_t slot = SlotOf(AddTwids(top, -kTwidsPerInch)); slot <= last; ++slot) {
    // The report can still be adding items during this walk, which is why next is atomic and
    // loaded with acquire.
    for (ViewerItem* item = store_.First(slot); item; item = item->next.load(std::memory_order_acquire)) {
      int32_t left = x(item->x), upper = y(item->y);
      int32_t right = x(AddTwids(item->x, item->width)), lower = y(AddTwids(item->y, item->height));
      if (item->kind == kRectangleKind) {
        // A width or height may be negative; sorting the edges still gives a proper rectangle.
        dc.FillRect({std::min(left, right), std::min(upper, lower), std::max(left, right), std::max(upper, lower)},
                    {platform::kBsSolid, kBlack, 0});
        continue;
      }
      if (item->kind == kBitmapKind) {
        DrawBitmap(item->bitmap, dc, left, upper, right - left, lower - upper);
        continue;
      }
      std::shared_ptr<const platform::Font> font;
      // For a text run, kind is the index of its font. The two kinds that are no index have been
      // dealt with above.
      if (device.printer) {
        font = PrinterFont(item->kind, device.dpiY);
      } else if (const ViewerFont* entry = store_.FontAt(item->kind)) {
        font = entry->screen;
      }
      // Without its font a run is left out rather than drawn in the font of the run before it.
      if (!font) continue;
      dc.SelectFont(font);
      if (item != selected_) {
        dc.TextOut(left, upper, item->text);
        continue;
      }
      // The highlighted part white on black, between the parts before and after it.
      std::string_view text = item->text;
      std::string_view before = Part(item->text, 0, selectedStart_);
      std::string_view marked = Part(item->text, selectedStart_, selectedLength_);
      // Part clamps both pieces from the same start, so their sizes never add up to more than the
      // text and substr can't throw. With "Total 500 net", start 6 and length 3, the pieces are
      // "Total ", "500" and " net".
      std::string_view after = text.substr(before.size() + marked.size());
      dc.TextOut(left, upper, before);
      // The next piece starts where this one ends, measured in the font selected above.
      left += dc.GetTextExtent(before).cx;
      dc.SetBkMode(platform::kOpaque);
      dc.SetBkColour(kBlack);
      dc.SetTextColour(kWhite);
      dc.TextOut(left, upper, marked);
      left += dc.GetTextExtent(marked).cx;
      // The device context keeps its state from item to item, so the plain colours must be back
      // before the rest of this run and the runs after it.
      dc.SetBkMode(platform::kTransparent);
      dc.SetTextColour(kBlack);
      dc.TextOut(left, upper, after);
    }
  }
}

// BeginPaint and EndPaint stay paired even when the window has no surface to draw on.
void WindowViewer::Paint(platform::HWND window) {
  platform::PaintInfo paint = platform::BeginPaint(window);
  std::shared_ptr<platform::WindowBackend> backend = platform::GetWindowBackend(window);
  platform::WindowSurface* surface = backend ? backend->Surface() : nullptr;
  if (surface) {
    {
      // The lock covers the drawing only: the block destroys the device context first, then
      // releases the lock, and Present runs after that.
      std::lock_guard<std::mutex> hold(surface->lock());
      platform::DeviceContext dc(surface->surface());
      // PaintViewer draws whole runs of the slots it meets. The clip keeps them off pixels outside
      // the area, which the fill below does not clear.
      dc.IntersectClipRect(paint.area);
      dc.FillRect(paint.area, {platform::kBsSolid, kWhite, 0});
      // The origin is copied once, so the band and the drawing agree. With originY 960, an area
      // from pixel 50 to 150 asks for sheet pixels 1010 to 1110.
      ViewerDevice device{dc, kScreenDpi, kScreenDpi, originX_.load(), originY_.load()};
      PaintViewer(device, PixelsToTwids(paint.area.top + device.originY, kScreenDpi),
                  PixelsToTwids(paint.area.bottom + device.originY, kScreenDpi));
    }
    surface->Present(paint.area);
  }
  platform::EndPaint(window);
}

void WindowViewer::Invalidate(const ViewerItem& item) {
  platform::HWND window = ReportWindowHandle();
  if (!window) return;
  int32_t left = TwidsToPixels(item.x, kScreenDpi) - originX_.load();
  int32_t top = TwidsToPixels(item.y, kScreenDpi) - originY_.load();
  int32_t right = TwidsToPixels(AddTwids(item.x, item.width), kScreenDpi) - originX_.load();
  int32_t bottom = TwidsToPixels(AddTwids(item.y, item.height), kScreenDpi) - originY_.load();
  // The right and bottom edges of a rectangle are exclusive; the extra pixel also keeps an item of
  // no width or height from giving an empty area.
  platform::Rect area{std::min(left, right), std::min(top, bottom), std::max(left, right) + 1,
                      std::max(top, bottom) + 1};
  // No erase is asked for, because Paint fills the area white itself.
  platform::InvalidateRect(window, &area, false);
}

// Scrolling.

void WindowViewer::ScrollTo(platform::HWND window, int32_t x, int32_t y, bool repaintAll) {
  // The top and left limits are kept here for every caller. There is no limit at the far end, so
  // callers that need one test it first.
  x = std::max(x, 0);
  y = std::max(y, 0);
  // The distance the picture moves is the opposite of the origin's: going from 300 to 200 gives
  // +100, down or to the right. It must be taken before the new origin is stored.
  int32_t dx = originX_.load() - x, dy = originY_.load() - y;
  originX_.store(x);
  originY_.store(y);
  if (repaintAll) {
    platform::InvalidateRect(window, nullptr, true);
  } else if (dx != 0 || dy != 0) {
    // The pixels already drawn are moved, and only the strip they uncover is painted again. Paint
    // reads the origin stored above, so the strip fits the moved picture.
    platform::ScrollWindowEx(window, dx, dy, platform::SW_INVALIDATE | platform::SW_ERASE);
  }
  SetScrollBars(window);
}

// The sheet's extents can grow while the report runs, so they are read again at each scroll.
void WindowViewer::SetScrollBars(platform::HWND window) {
  platform::SetScrollPos(window, platform::SB_VERT,
                         BarPosition(originY_.load(), TwidsToPixels(store_.Lowest(), kScreenDpi)));
  platform::SetScrollPos(window, platform::SB_HORZ,
                         BarPosition(originX_.load(), TwidsToPixels(store_.Rightmost(), kScreenDpi)));
}

// Works out a target from the current origin and leaves the move to ScrollTo. A line is one inch
// sideways but the current font's line height downwards; a page is half the client area, so half
// of the old view stays visible.
void WindowViewer::ScrollViewer(platform::HWND window, int32_t bar, uint32_t code, int32_t thumb) {
  const int32_t x = originX_.load(), y = originY_.load();
  if (bar == platform::SB_HORZ) {
    const int32_t half = ClientWidth(window) / 2;
    switch (code) {
      case platform::SB_LINELEFT:
        return ScrollTo(window, x - kScreenDpi, y, false);
      case platform::SB_LINERIGHT:
        return ScrollTo(window, x + kScreenDpi, y, false);
      case platform::SB_PAGELEFT:
        return ScrollTo(window, x - half, y, false);
      case platform::SB_PAGERIGHT:
        return ScrollTo(window, x + half, y, false);
      case platform::SB_THUMBPOSITION:
      case platform::SB_THUMBTRACK: {
        // The inverse of BarPosition: thumb 25 on a sheet 1920 pixels wide gives 480.
        int32_t to = static_cast<int32_t>(int64_t{thumb} * TwidsToPixels(store_.Rightmost(), kScreenDpi) / kBarRange);
        // A jump of two inches or more repaints the window whole; a shorter one moves the picture.
        return ScrollTo(window, to, y, std::abs(to - x) >= 2 * kScreenDpi);
      }
      default:
        return;
    }
  }
  const int32_t lowest = TwidsToPixels(store_.Lowest(), kScreenDpi);
  const int32_t line = TwidsToPixels(store_.CurrentFont().lineHeight, kScreenDpi);
  const int32_t half = ClientHeight(window) / 2;
  switch (code) {
    case platform::SB_LINEUP:
      if (y > 0) ScrollTo(window, x, y - line, false);
      return;
    case platform::SB_LINEDOWN:
      // Going down stops once the lowest point is above the window's top. With lowest at 1000, y
      // at 990 and a line of 20, one step reaches 1010 and the next does nothing.
      if (lowest >= y) ScrollTo(window, x, y + line, false);
      return;
    case platform::SB_PAGEUP:
      return ScrollTo(window, x, y - half, false);
    case platform::SB_PAGEDOWN:
      if (lowest >= y) ScrollTo(window, x, y + half, false);
      return;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK: {
      int32_t to = static_cast<int32_t>(int64_t{thumb} * lowest / kBarRange);
      if (thumb <= 0) to = 0;
      // In proportion, the end of the bar would put the lowest point at the window's top and show
      // almost nothing, so it goes to the top of the last page.
      if (thumb >= kBarRange) to = TwidsToPixels(store_.LastPageTop(), kScreenDpi);
      return ScrollTo(window, x, to, std::abs(to - y) >= 2 * kScreenDpi);
    }
    default:
      return;
  }
}

// Arrow and page keys go through the scroll bar codes and so keep the same limits. Home and End
// jump straight to their place and leave the sideways origin alone.
bool WindowViewer::ScrollKey(platform::HWND window, uint32_t key) {
  switch (key) {
    case platform::VK_PRIOR:
      ScrollViewer(window, platform::SB_VERT, platform::SB_PAGEUP, 0);
      return true;
    case platform::VK_NEXT:
      ScrollViewer(window, platform::SB_VERT, platform::SB_PAGEDOWN, 0);
      return true;
    case platform::VK_UP:
      ScrollViewer(window, platform::SB_VERT, platform::SB_LINEUP, 0);
      return true;
    case platform::VK_DOWN:
      ScrollViewer(window, platform::SB_VERT, platform::SB_LINEDOWN, 0);
      return true;
    case platform::VK_HOME:
      ScrollTo(window, originX_.load(), 0, true);
      return true;
    case platform::VK_END: {
      ScrollTo(window, originX_.load(), TwidsToPixels(store_.LastPageTop(), kScreenDpi), true);
      return true;
    }
    default:
      return false;
  }
}

// Selection and drill.

int32_t WindowViewer::SheetX(platform::LPARAM lParam) const {
  // Client coordinates are signed 16-bit values: a low word of 0xFFFB is -5, a point left of the
  // window, not 65531.
  auto client = static_cast<int16_t>(platform::LoWord(static_cast<uint64_t>(lParam)));
  return PixelsToTwids(client + originX_.load(), kScreenDpi);
}

int32_t WindowViewer::SheetY(platform::LPARAM lParam) const {
  auto client = static_cast<int16_t>(platform::HiWord(static_cast<uint64_t>(lParam)));
  return PixelsToTwids(client + originY_.load(), kScreenDpi);
}

void WindowViewer::Select(ViewerItem* item, int32_t start, int32_t length) {
  // The old run must be invalidated before the pointer changes, or its highlight would stay on the
  // screen. A null item just clears the selection.
  if (selected_) Invalidate(*selected_);
  selected_ = item;
  selectedStart_ = start;
  selectedLength_ = length;
  if (selected_) Invalidate(*selected_);
}

void WindowViewer::SelectRunAt(int32_t x, int32_t y) {
  int32_t slot = SlotOf(y);
  ViewerItem* first = store_.First(slot);
  // When the slot is empty or its first item starts below the point, the line clicked may have
  // begun in the slot above.
  if ((!first || y < first->y) && slot > 0) first = store_.First(slot - 1);
  // The last run that starts at or above the point; of those on the line, the one under it.
  ViewerItem* chosen = nullptr;
  bool underPoint = false;
  for (ViewerItem* item = first; item; item = item->next.load(std::memory_order_acquire)) {
    if (!item->IsText() || item->y > y) continue;
    bool under = x >= item->x && x <= AddTwids(item->x, item->width);
    // Until a run under the point is found, each later run replaces the last; after that only
    // another run under it can. With runs at 0-100, 200-300 and 400-500 on one line, x 250 picks
    // the second and x 350 the third.
    if (under || !underPoint) {
      chosen = item;
      underPoint = under;
    }
  }
  Select(chosen, 0, chosen ? static_cast<int32_t>(chosen->text.size()) : 0);
}

void WindowViewer::DrillAt(int32_t x, int32_t y) {
  // Selecting first shows the user which run was hit and sets selected_, from which the fields are
  // cut.
  SelectRunAt(x, y);
  DrillTarget drill = CurrentDrill();
  if (drill.program.empty() || !selected_) return;
  std::string line = drill.arguments;
  for (auto [start, length] : {std::pair{drill.start1, drill.length1}, std::pair{drill.start2, drill.length2}}) {
    // A length of 0 marks a field as unused. For the text "INV 00123 ACME", start 4 and length 5
    // add "00123" in quotes after the fixed arguments.
    if (length != 0) line += " " + DrillField(selected_->text, start, length);
  }
  platform::ProcessStart start;
  start.command_line = line;
  start.program = drill.program;
  if (!platform::Process::Start(start)) {
    Warning("Cannot create process %s because %s", drill.program.c_str(), LastErrorName());
  }
}

// Find.

void WindowViewer::ShowFindDialog(platform::HWND window) {
  // Only one Find dialog is open at a time; a second command brings it to the front.
  if (findDialog_) {
    platform::SetForegroundWindow(findDialog_);
    return;
  }
  // Must be set before the dialog opens, since WindowMessage knows the dialog's messages by this
  // number.
  findMessage_ = platform::RegisterWindowMessage(platform::kFindMessageName);
  // The dialog stays open after this method returns and is given the address of find_, so this has
  // to be a member and not a local.
  find_.owner = window;
  find_.flags = platform::FR_DOWN | platform::FR_HIDEUPDOWN | platform::FR_HIDEWHOLEWORD;
  find_.findWhatLimit = kFindPatternSize + 1;
  findDialog_ = platform::FindText(&find_);
}

void WindowViewer::FindMessage(platform::HWND window, const platform::FindReplace& find) {
  if (find.flags & platform::FR_DIALOGTERM) {
    // Clearing the handle lets the next Find command open a new dialog.
    findDialog_ = 0;
    return;
  }
  if (find.flags & platform::FR_FINDNEXT) FindNext(window);
}

void WindowViewer::FindNext(platform::HWND window) {
  const std::string& pattern = find_.findWhat;
  // Resumes at the item after the last match, so a run that holds the pattern twice is found once.
  int32_t slot = match_ ? matchSlot_ : 0;
  ViewerItem* item = match_ ? match_->next.load(std::memory_order_acquire) : store_.First(0);
  for (const int32_t last = store_.LastSlot(); slot <= last;) {
    for (; item; item = item->next.load(std::memory_order_acquire)) {
      size_t at = item->IsText() ? item->text.find(pattern) : std::string::npos;
      if (at == std::string::npos) continue;
      matchSlot_ = slot;
      match_ = item;
      // Selected before the scroll, whose full repaint then shows the highlight. Near the top of
      // the sheet the scroll target is negative, and ScrollTo raises it to 0.
      Select(item, static_cast<int32_t>(at), static_cast<int32_t>(pattern.size()));
      // The match's line one inch below the top of the window.
      ScrollTo(window, originX_.load(), TwidsToPixels(item->y, kScreenDpi) - kScreenDpi, true);
      return;
    }
    item = store_.First(++slot);
  }
  // The next search starts from the top again.
  match_ = nullptr;
  matchSlot_ = 0;
  // Acts like a press of Cancel. It is posted, not sent, because this may be running inside the
  // dialog's own Find Next message; its closing message then clears findDialog_.
  if (findDialog_) platform::PostMessage(findDialog_, platform::WM_COMMAND, platform::IDCANCEL, 0);
  platform::MessageBox(window, kNotFoundText, kNotFoundCaption, platform::MB_OK);
}

// Save as Text.

void WindowViewer::SaveAsText() {
  std::optional<std::string> name = ChooseSaveFile(kSaveTitle, "", kSaveFilterName, kSaveFilterPattern);
  if (name) SaveViewerText(store_, *name);
}

void SaveViewerText(const ViewerStore& store, const std::string& path) {
  platform::FileHandle file = platform::OpenFile(path, platform::kGenericWrite, 0, platform::kCreateAlways);
  std::string buffer;
  auto flush = [&] {
    uint32_t done = 0;
    // A failed open is noticed here and not at OpenFile; a short write counts as a failure too.
    if (file == platform::kInvalidFile ||
        !platform::WriteFile(file, buffer.data(), static_cast<uint32_t>(buffer.size()), &done) || done != buffer.size())
      FatalError("WriteFile failed");
    buffer.clear();
  };
  for (int32_t slot = 0, last = store.LastSlot(); slot <= last; ++slot) {
    for (ViewerItem* item = store.First(slot); item; item = item->next.load(std::memory_order_acquire)) {
      if (item->text.empty()) continue;
      buffer += item->text;
      buffer += "\r\n";
      if (buffer.size() >= kSaveBufferSize) flush();
    }
  }
  // Writes what is left. It runs even with an empty buffer, so a file that could not be opened is
  // reported for a report without text as well.
  flush();
  platform::CloseFile(file);
}

// Print.

void SetReportPaper(platform::DevMode& mode, int32_t pageWidth, int32_t pageHeight) {
  mode.fields |= platform::DM_ORIENTATION | platform::DM_PAPERSIZE;
  mode.paperSize = platform::DMPAPER_A4;
  mode.orientation = platform::DMORIENT_PORTRAIT;
  // Must come before the width test: 14,025 is wider than 9,900, so this page would otherwise go
  // to A3. A page of 14,025 x 12,000 does, in landscape.
  if (pageWidth == kA4Height && pageHeight == kA4Width) {
    mode.orientation = platform::DMORIENT_LANDSCAPE;
  } else if (pageWidth > kA4Width) {
    mode.paperSize = platform::DMPAPER_A3;
    if (pageHeight <= kA4Height) mode.orientation = platform::DMORIENT_LANDSCAPE;
  }
}

std::shared_ptr<const platform::Font> WindowViewer::PrinterFont(int32_t index, int32_t dpi) {
  // The cache holds fonts of one resolution; another printer's resolution empties it.
  if (dpi != printerFontDpi_) {
    printerFonts_.clear();
    printerFontDpi_ = dpi;
  }
  const ViewerFont* entry = store_.FontAt(index);
  // An unknown index leaves before the vector is grown for it.
  if (!entry) return nullptr;
  if (static_cast<size_t>(index) >= printerFonts_.size()) printerFonts_.resize(static_cast<size_t>(index) + 1);
  // The reference is taken after the resize, which can move the elements. A null entry is a font
  // not made yet.
  std::shared_ptr<const platform::Font>& font = printerFonts_[static_cast<size_t>(index)];
  if (!font) font = platform::Font::Create(ViewerLogFont(entry->face, entry->size, dpi, true));
  return font;
}

void WindowViewer::PrintPages(platform::PrinterDC& printer, int32_t first, int32_t last) {
  const int64_t height = store_.PageHeight();
  const int32_t dpiX = printer.GetDeviceCaps(platform::LOGPIXELSX);
  const int32_t dpiY = printer.GetDeviceCaps(platform::LOGPIXELSY);
  for (int32_t page = std::max(first, 1); page <= last; ++page) {
    // Page 2 at a height of 14,025 runs from twid 14,025 to 28,049. The product is taken in 64
    // bits and capped, as a high page number could overflow.
    const int32_t top = static_cast<int32_t>(std::min<int64_t>((page - 1) * height, INT32_MAX));
    const int32_t bottom = AddTwids(top, static_cast<int32_t>(height - 1));
    if (!printer.StartPage()) return;
    // The page's top becomes the vertical origin, so its first line lands at the top of the paper.
    ViewerDevice device{printer.dc(), dpiX, dpiY, 0, TwidsToPixels(top, dpiY), true};
    PaintViewer(device, top, bottom);
    if (!printer.EndPage()) return;
  }
}

void WindowViewer::PrintReport(platform::HWND window) {
  platform::PrintChoice choice;
  choice.owner = window;
  choice.flags = platform::PD_PAGENUMS | platform::PD_NOSELECTION | platform::PD_HIDEPRINTTOFILE;
  choice.printers = platform::EnumPrinters();
  choice.printer = platform::DefaultPrinterName();
  choice.fromPage = choice.minPage = 1;
  // One page is offered even when the report has none, so the range is never empty.
  choice.toPage = choice.maxPage = std::max(1, store_.PageCount());
  if (!platform::PrintDlg(choice)) {
    // PrintDlg fails on Cancel as well; the extended error is 0 then, and no warning is given.
    if (platform::CommDlgExtendedError() != 0) Warning(kNoPrinterText);
    return;
  }
  std::optional<platform::DevMode> mode = platform::PrinterDefaults(choice.printer);
  std::unique_ptr<platform::PrinterDC> printer;
  if (mode) {
    SetReportPaper(*mode, store_.PageWidth(), store_.PageHeight());
    printer = platform::PrinterDC::Create(choice.printer, *mode);
  }
  if (!printer) {
    Warning(kNoPrinterText);
    return;
  }
  char host[kHostNameSize];
  ReadHostName(host, sizeof host);
  if (printer->StartDoc(std::string("\\\\") + host + " " + ReportName()) <= 0) {
    Warning("StartDoc failed because %s", LastErrorName());
    return;
  }
  // Copies come out collated: pages 1, 2, 1, 2 for two copies of two pages. A count below 1 still
  // prints one.
  for (int32_t copy = 0; copy < std::max(1, choice.copies); ++copy) PrintPages(*printer, choice.fromPage, choice.toPage);
  if (!printer->EndDoc()) Warning("EndDoc failed because %s", LastErrorName());
  printer.reset();
  platform::SetFocus(window);
}

WindowViewer& TheWindowViewer() {
  // Made once, even if two threads ask together, and never deleted, so the store's callbacks stay
  // valid until the process ends.
  static WindowViewer* viewer = new WindowViewer;
  return *viewer;
}

int32_t ViewerX() { return TheWindowViewer().store().X(); }
int32_t ViewerY() { return TheWindowViewer().store().Y(); }

ViewerMeasures ViewerState() {
  ViewerStore& store = TheWindowViewer().store();
  return {store.PageWidth(), store.PageHeight(), store.CurrentFont().lineHeight};
}

int32_t ViewerAverageCharWidth() { return TheWindowViewer().store().CurrentFont().averageWidth; }
int32_t ViewerInternalLeading() { return TheWindowViewer().store().CurrentFont().internalLeading; }
int32_t ViewerTextWidth(const char* text) { return TheWindowViewer().store().TextWidth(text); }
// The store's erase callback, set in the constructor, repaints the window.
void EraseViewerArea(int32_t right, int32_t bottom) { TheWindowViewer().store().Erase(right, bottom); }
