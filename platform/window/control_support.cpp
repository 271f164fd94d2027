// What the standard controls share: their state with the window record, painting into an
// ancestor's picture, colours and notifications, and the system class table.
#include "platform/window/control_support.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/cp1252.h"
#include "platform/gdi/system_colours.h"
#include "platform/window/focus.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window_record.h"

namespace platform {

// Gives the control procedures their common ground: state kept per window, fonts, painting,
// messages to the parent and text copying. State is a shared_ptr in the window's record, read and
// replaced under the records mutex, so a procedure's own copy outlives a replacement. Painting
// draws into a bitmap of client size first and then copies it to the surface found by walking up
// the parents. Colours and notifications go out through SendMessage, so the parent has answered
// before the control goes on.
std::vector<WindowClass> SystemClasses() {
  return {
      {kEditClass, EditProc, CS_DBLCLKS},       {kButtonClass, ButtonProc, CS_DBLCLKS},
      {kStaticClass, StaticProc, 0},            {kListBoxClass, ListBoxProc, CS_DBLCLKS},
      {kComboBoxClass, ComboBoxProc, CS_DBLCLKS}, {kRichEditClass, RichEditProc, CS_DBLCLKS},
  };
}

// Judges by the number alone, so EM_GETSEL counts even with null pointers. A new message that
// passes an address must be added to the list, as the default is false.
bool ControlMessageCarriesPointer(uint32_t message) {
  switch (message) {
    case WM_SETFONT: case WM_GETFONT:
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORSTATIC:
    case EM_GETSEL: case EM_REPLACESEL: case EM_CHARFROMPOS: case EM_EXGETSEL: case EM_EXSETSEL:
    case EM_GETCHARFORMAT: case EM_SETCHARFORMAT: case EM_GETPARAFORMAT: case EM_SETPARAFORMAT:
    case EM_STREAMOUT:
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_GETTEXT: case LB_SELECTSTRING: case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case CB_ADDSTRING: case CB_INSERTSTRING: case CB_GETLBTEXT: case CB_SELECTSTRING: case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return true;
    default:
      return false;
  }
}

void SetClassState(HWND hwnd, std::shared_ptr<void> state) {
  auto record = LocalWindowRecord(hwnd);
  if (!record) return;
  std::lock_guard<std::mutex> lock(WindowRecordsMutex());
  // ControlFrame still holds its own reference when it clears the state at WM_NCDESTROY, so the
  // old state is not destroyed under this lock.
  record->classState = std::move(state);
}

std::shared_ptr<void> ClassState(HWND hwnd) {
  auto record = LocalWindowRecord(hwnd);
  if (!record) return nullptr;
  std::lock_guard<std::mutex> lock(WindowRecordsMutex());
  return record->classState;
}

std::shared_ptr<const Font> SystemControlFont() {
  static std::shared_ptr<const Font> font = Font::Create(LogFont{.height = -13, .face = "Arial"});
  return font;
}

// Takes only the two font messages; false leaves any other to the caller.
bool HandleCommonMessage(HWND hwnd, ControlBase& base, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT: {
      // wParam is the address of a shared_ptr; a null address and an empty pointer both select the
      // system font.
      auto* given = reinterpret_cast<const std::shared_ptr<const Font>*>(wParam);
      base.font = given && *given ? *given : SystemControlFont();
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return true;
    }
    case WM_GETFONT:
      if (wParam) *reinterpret_cast<std::shared_ptr<const Font>*>(wParam) = base.font;
      return true;
    default:
      return false;
  }
}

void PaintControl(HWND hwnd, const std::function<void(DeviceContext&, int32_t, int32_t)>& draw,
                  std::optional<Colour> see_through) {
  // Comes before the early returns, so the pending update is settled even when nothing is drawn.
  BeginPaint(hwnd);
  EndPaint(hwnd);
  Rect client;
  if (!IsWindowVisible(hwnd) || !GetClientRect(hwnd, &client) || client.IsEmpty()) return;
  // The nearest ancestor with a picture, and the control's place in it.
  Point at;
  HWND owner = hwnd;
  WindowSurface* surface = nullptr;
  // Adds up offsets until a window has a surface, starting with the control itself. A control at
  // 10,20 in a panel at 5,30 of the owning window ends with at = 15,50. A hidden window on the way
  // stops the painting.
  while (owner != 0) {
    auto backend = GetWindowBackend(owner);
    if (backend && (surface = backend->Surface())) break;
    Rect place;
    if (!IsWindowVisible(owner) || !GetWindowRect(owner, &place)) return;
    at.x += place.left;
    at.y += place.top;
    owner = GetParent(owner);
  }
  if (!surface) return;
  // Pixels that draw leaves alone keep this fill. With see_through it is the key colour, so draw
  // must not use that colour for anything meant to show.
  const Colour fill = see_through.value_or(SystemColour(5));
  Bitmap picture(client.Width(), client.Height(), fill);
  {
    // The inner scope ends this context before the bitmap is read as a source.
    DeviceContext dc(picture);
    draw(dc, client.Width(), client.Height());
  }
  WindowDC target(owner, Rect{at.x, at.y, at.x + client.Width(), at.y + client.Height()});
  if (!target.valid()) return;
  Rect source = client;
  // Same size as the source, so the stretch copies one to one.
  Rect destination{at.x, at.y, at.x + client.Width(), at.y + client.Height()};
  if (see_through) target.dc().TransparentBitmap(picture, source, destination, *see_through);
  else target.dc().StretchBitmap(picture, source, destination);
}

ControlColours AskColours(HWND hwnd, uint32_t message, ControlColours colours) {
  HWND parent = GetParent(hwnd);
  // The parent edits this function's own copy through the pointer; without a parent the given
  // colours come back unchanged.
  if (parent != 0) SendMessage(parent, message, reinterpret_cast<WPARAM>(&colours), static_cast<LPARAM>(hwnd));
  return colours;
}

void NotifyParent(HWND hwnd, uint32_t code) {
  HWND parent = GetParent(hwnd);
  if (parent == 0) return;
  uint32_t id = static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWLP_ID));
  // The id goes in the low word and the code in the high one: id 7 with EN_CHANGE gives
  // 0x03000007.
  SendMessage(parent, WM_COMMAND, MakeWParam(id, code), static_cast<LPARAM>(hwnd));
}

int32_t ControlStyle(HWND hwnd) { return static_cast<int32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

int32_t LineHeight(const Font& font) { return font.metrics().height; }

int32_t TextWidth(const Font& font, std::string_view text) { return font.MeasureUtf8(Cp1252ToUtf8(text)); }

void DrawControlBorder(DeviceContext& dc, int32_t width, int32_t height) {
  dc.SelectPen(Pen{kPsSolid, 1, SystemColour(16)});
  // A hollow brush leaves the inside untouched, so the frame can go over finished content.
  dc.SelectBrush(Brush{kBsHollow, 0, 0});
  dc.Rectangle(0, 0, width, height);
}

std::string TextOf(LPARAM lParam) { return lParam ? reinterpret_cast<const char*>(lParam) : ""; }

LRESULT CopyText(const std::string& text, WPARAM capacity, LPARAM buffer) {
  if (!buffer || capacity == 0) return 0;
  // Capacity counts the NUL: "Monday" into 5 bytes stores "Mond" and returns 4. Zero was turned
  // away above, as the subtraction would wrap.
  size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
  reinterpret_cast<char*>(buffer)[n] = '\0';
  return static_cast<LRESULT>(n);
}

std::string ControlStateText(HWND hwnd) {
  std::string cls = GetClassName(hwnd);
  auto same = [&cls](const char* name) { return strcasecmp(cls.c_str(), name) == 0; };
  std::string state;
  if (same(kButtonClass)) {
    state = "check " + std::to_string(SendMessage(hwnd, BM_GETCHECK, 0, 0));
  } else if (same(kEditClass) || same(kRichEditClass)) {
    uint32_t start = 0, end = 0;
    // Uses the pointers because the packed answer has only 16 bits for each end.
    SendMessage(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    state = "sel " + std::to_string(start) + " " + std::to_string(end);
  } else if (same(kListBoxClass)) {
    // Narrowed to a signed 32-bit value so that LB_ERR prints as -1.
    state = "sel " + std::to_string(static_cast<int32_t>(SendMessage(hwnd, LB_GETCURSEL, 0, 0)));
  } else if (same(kComboBoxClass)) {
    state = "sel " + std::to_string(static_cast<int32_t>(SendMessage(hwnd, CB_GETCURSEL, 0, 0)));
  } else if (!same(kStaticClass)) {
    return "";
  }
  // Asks for the focus of the thread that owns the window, which need not be the calling one.
  bool focused = GetThreadFocus(GetWindowThreadProcessId(hwnd, nullptr)) == hwnd;
  // An edit gives "sel 0 4 focus 1"; a static has no state of its own and gives just "focus 0".
  return state + (state.empty() ? "" : " ") + "focus " + (focused ? "1" : "0");
}

}  // namespace platform
