// The "BUTTON" and "STATIC" controls: push buttons (the default one with a heavier frame),
// check boxes, radio buttons (automatic ones clear the others of their group), group boxes,
// and static texts.
#include <algorithm>

#include "platform/gdi/system_colours.h"
#include "platform/window/control_support.h"
#include "platform/window/focus.h"
#include "platform/window/mouse.h"

namespace platform {

namespace {

// A key colour no control draws with: the parent's picture shows through it.
constexpr Colour kSeeThrough = MakeColour(1, 2, 3);
constexpr int32_t kBoxSize = 13;

// The two flags differ during a drag: moving off the button clears pushed but keeps tracking, so
// moving back presses it again.
struct ButtonState : ControlBase {
  uint32_t check = BST_UNCHECKED;
  bool pushed = false;    // shown pressed
  bool tracking = false;  // the left button went down on it
};

// The kinds are numbers packed in the low style bits, not separate flags, so they must be compared
// whole after masking.
uint32_t Kind(HWND hwnd) { return static_cast<uint32_t>(ControlStyle(hwnd)) & BS_TYPEMASK; }

bool IsRadio(uint32_t kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsPush(uint32_t kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }

// The siblings of the same group: from the last WS_GROUP at or before the button to the
// next WS_GROUP, in creation order.
std::vector<HWND> GroupOf(HWND hwnd) {
  std::vector<HWND> siblings;
  HWND parent = GetParent(hwnd);
  for (HWND w : ProcessWindows()) {
    if (GetParent(w) == parent) siblings.push_back(w);
  }
  // For siblings A (WS_GROUP), B, C (WS_GROUP), D, starting at B steps back to A and forward to C,
  // giving A and B. If no earlier sibling has WS_GROUP, the group begins at the first one.
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  auto first = at;
  while (first != siblings.begin() && !(ControlStyle(*first) & WS_GROUP)) --first;
  // Starts one past the button, or its own WS_GROUP would end the group at once.
  auto last = at + 1;
  while (last != siblings.end() && !(ControlStyle(*last) & WS_GROUP)) ++last;
  return {first, last};
}

// The shared path for mouse, space key and BM_CLICK. The check changes before the parent hears of
// it, so a BN_CLICKED handler reads the new state. Kinds that are not automatic only notify, and
// the parent sets their check.
void Clicked(HWND hwnd, ButtonState& b) {
  switch (Kind(hwnd)) {
    case BS_AUTOCHECKBOX:
      b.check = b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      // Steps unchecked, checked, indeterminate and back: 0, 1, 2, 0.
      b.check = (b.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      // Each button keeps its own state, so the others are cleared by message. Only automatic
      // radio buttons are touched; check boxes in the same group keep their marks, and BM_SETCHECK
      // sends no click to the parent.
      for (HWND other : GroupOf(hwnd)) {
        if (other != hwnd && GetClassName(other) == kButtonClass && (Kind(other) == BS_AUTORADIOBUTTON))
          SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      b.check = BST_CHECKED;
      break;
    default:
      break;
  }
  InvalidateRect(hwnd, nullptr, false);
  NotifyParent(hwnd, BN_CLICKED);
}

void DrawLabel(DeviceContext& dc, const std::string& text, Rect box, uint32_t format, Colour ink) {
  dc.SetBkMode(kTransparent);
  dc.SetTextColour(ink);
  dc.DrawText(text, box, format);
}

void PaintButton(HWND hwnd, ButtonState& b) {
  const uint32_t kind = Kind(hwnd);
  const std::string text = GetWindowText(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  ControlColours colours = AskColours(hwnd, kind == BS_GROUPBOX || IsPush(kind) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC,
                                      {SystemColour(18), SystemColour(15)});
  // A disabled control ignores the text colour the parent chose, but keeps its background.
  const Colour ink = enabled ? colours.text : SystemColour(17);
  auto draw = [&](DeviceContext& dc, int32_t width, int32_t height) {
    dc.SelectFont(b.font);
    const int32_t line = LineHeight(*b.font);
    if (kind == BS_GROUPBOX) {
      // The frame starts half a line down so that the label sits across its top edge: a line of 16
      // puts it at 8.
      int32_t top = line / 2;
      dc.SelectPen(Pen{kPsSolid, 1, SystemColour(16)});
      dc.SelectBrush(Brush{kBsHollow, 0, 0});
      dc.Rectangle(0, top, width, height);
      int32_t labelWidth = TextWidth(*b.font, text);
      // Clears the frame behind the label with 2 pixels spare on each side: a label 40 wide spans
      // 8 to 48 and the gap 6 to 50. With no text the frame stays unbroken.
      if (!text.empty()) dc.FillRect({6, 0, 10 + labelWidth, line}, Brush{kBsSolid, colours.background, 0});
      Rect label{8, 0, 8 + labelWidth, line};
      DrawLabel(dc, text, label, kDtLeft | kDtSingleLine, ink);
      return;
    }
    dc.FillRect({0, 0, width, height}, Brush{kBsSolid, colours.background, 0});
    if (IsPush(kind)) {
      bool heavy = kind == BS_DEFPUSHBUTTON || b.focused;
      dc.SelectBrush(Brush{kBsSolid, b.pushed ? SystemColour(16) : colours.background, 0});
      dc.SelectPen(Pen{kPsSolid, heavy ? 2 : 1, heavy ? SystemColour(21) : SystemColour(16)});
      dc.Rectangle(0, 0, width, height);
      Rect label{0, 0, width, height};
      DrawLabel(dc, text, label, kDtCenter | kDtVCenter | kDtSingleLine, ink);
      return;
    }
    // Centres the box in the control's height: 21 high leaves (21 - 13) / 2 = 4 above it.
    int32_t top = (height - kBoxSize) / 2;
    dc.SelectPen(Pen{kPsSolid, 1, SystemColour(21)});
    dc.SelectBrush(Brush{kBsSolid, SystemColour(5), 0});
    if (IsRadio(kind)) {
      dc.Ellipse(0, top, kBoxSize, top + kBoxSize);
      if (b.check == BST_CHECKED) {
        dc.SelectBrush(Brush{kBsSolid, SystemColour(8), 0});
        dc.Ellipse(4, top + 4, kBoxSize - 4, top + kBoxSize - 4);
      }
    } else {
      dc.Rectangle(0, top, kBoxSize, top + kBoxSize);
      // An indeterminate box gets a tick as well, told apart only by its colour.
      if (b.check != BST_UNCHECKED) {
        dc.SelectPen(Pen{kPsSolid, 2, b.check == BST_CHECKED ? SystemColour(8) : SystemColour(17)});
        Point tick[] = {{3, top + 6}, {5, top + 9}, {10, top + 3}};
        dc.Polyline(tick);
      }
    }
    Rect label{kBoxSize + 4, 0, width, height};
    DrawLabel(dc, text, label, kDtLeft | kDtVCenter | kDtSingleLine, ink);
    if (b.focused) {
      dc.SelectPen(Pen{kPsDot, 1, SystemColour(8)});
      dc.SelectBrush(Brush{kBsHollow, 0, 0});
      // The focus frame stays 2 pixels off the label: for text 40 wide, starting at 17, it runs
      // from 15 to 59, cut at the control's width.
      dc.Rectangle(kBoxSize + 2, 0, std::min(width, kBoxSize + 6 + TextWidth(*b.font, text)), height);
    }
  };
  // A group box paints only its frame and label, so its inside must stay see-through; the other
  // kinds fill their whole area first.
  if (kind == BS_GROUPBOX) PaintControl(hwnd, draw, kSeeThrough);
  else PaintControl(hwnd, draw);
}

// Tells the dialog how to treat the control, including which push button is the default and which
// could become it.
LRESULT DialogCode(uint32_t kind) {
  if (kind == BS_GROUPBOX) return DLGC_STATIC;
  if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  return DLGC_BUTTON;
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto make = NewState<ButtonState>;
  return ControlFrame<ButtonState>(hwnd, message, wParam, lParam, make, [&](ButtonState& b) -> LRESULT {
    if (HandleCommonMessage(hwnd, b, message, wParam, lParam)) return 0;
    switch (message) {
      case WM_PAINT:
        PaintButton(hwnd, b);
        return 0;
      // The text is not kept in the button's state; PaintButton asks the window for it at each
      // paint.
      case WM_SETTEXT:
        InvalidateRect(hwnd, nullptr, true);
        return DefWindowProc(hwnd, message, wParam, lParam);
      case WM_GETDLGCODE:
        return DialogCode(Kind(hwnd));
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        b.focused = message == WM_SETFOCUS;
        // Losing the focus cancels a press under way, so a later button or key release does not
        // click.
        if (!b.focused) b.pushed = b.tracking = false;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, true);
        return 0;
      case WM_LBUTTONDOWN:
      // The second press of a double click counts as an ordinary press, so two quick clicks toggle
      // a check box twice.
      case WM_LBUTTONDBLCLK:
        if (Kind(hwnd) == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        b.pushed = b.tracking = true;
        // Capture keeps moves and the release coming here even when the pointer has left the
        // button.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case WM_MOUSEMOVE:
        if (b.tracking) {
          Rect client;
          GetClientRect(hwnd, &client);
          // Captured positions can be negative or past the edge. Right and bottom are exclusive:
          // in a button 80 wide, 79 is inside and 80 is not.
          bool inside = XOfLParam(lParam) >= 0 && YOfLParam(lParam) >= 0 && XOfLParam(lParam) < client.right &&
                        YOfLParam(lParam) < client.bottom;
          if (inside != b.pushed) {
            b.pushed = inside;
            InvalidateRect(hwnd, nullptr, false);
          }
        }
        return 0;
      case WM_LBUTTONUP: {
        if (!b.tracking) return 0;
        // The result is saved and the press and capture are undone before Clicked, so the parent's
        // handler finds the button up and the mouse free.
        bool inside = b.pushed;
        b.pushed = b.tracking = false;
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, false);
        if (inside) Clicked(hwnd, b);
        return 0;
      }
      case WM_KEYDOWN:
        // Key repeat only sets the flag again; the click waits for the key to come up.
        if (wParam == VK_SPACE && Kind(hwnd) != BS_GROUPBOX) {
          b.pushed = true;
          InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
      case WM_KEYUP:
        // Needs a press seen here, so releasing a space that went down in another control does
        // nothing.
        if (wParam == VK_SPACE && b.pushed) {
          b.pushed = false;
          Clicked(hwnd, b);
        }
        return 0;
      case BM_GETCHECK:
        return b.check;
      case BM_SETCHECK:
        b.check = static_cast<uint32_t>(wParam) & 3;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case BM_GETSTATE:
        // The check fills the low two bits and the flags lie above them: checked with focus gives
        // 1 | 8 = 9.
        return b.check | (b.pushed ? uint32_t{BST_PUSHED} : 0u) | (b.focused ? uint32_t{BST_FOCUS} : 0u);
      case BM_SETSTATE:
        // Changes only the pressed look; tracking is left alone, so this alone cannot lead to a
        // mouse click.
        b.pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case BM_SETSTYLE: {
        uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
        // Replaces the kind bits only, so WS_GROUP and the other style bits survive a change of
        // default button.
        SetWindowLongPtr(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (static_cast<uint32_t>(wParam) & BS_TYPEMASK));
        if (lParam) InvalidateRect(hwnd, nullptr, true);
        return 0;
      }
      case BM_CLICK:
        // A click by program shows no press and needs no focus, but a disabled button ignores it.
        if (IsWindowEnabled(hwnd)) Clicked(hwnd, b);
        return 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  });
}

LRESULT StaticProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto make = NewState<ControlBase>;
  return ControlFrame<ControlBase>(hwnd, message, wParam, lParam, make, [&](ControlBase& base) -> LRESULT {
    if (HandleCommonMessage(hwnd, base, message, wParam, lParam)) return 0;
    switch (message) {
      case WM_PAINT: {
        const uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
        const std::string text = GetWindowText(hwnd);
        ControlColours colours = AskColours(hwnd, WM_CTLCOLORSTATIC, {SystemColour(8), SystemColour(15)});
        PaintControl(hwnd, [&](DeviceContext& dc, int32_t width, int32_t height) {
          dc.FillRect({0, 0, width, height}, Brush{kBsSolid, colours.background, 0});
          dc.SelectFont(base.font);
          uint32_t align = style & SS_TYPEMASK;
          // Text wraps at words; any alignment other than centre or right is drawn from the left.
          uint32_t format = kDtWordBreak | (align == SS_CENTER ? kDtCenter : align == SS_RIGHT ? kDtRight : kDtLeft);
          Rect box{0, 0, width, height};
          DrawLabel(dc, text, box, format, IsWindowEnabled(hwnd) ? colours.text : SystemColour(17));
        });
        return 0;
      }
      case WM_SETTEXT:
        InvalidateRect(hwnd, nullptr, true);
        return DefWindowProc(hwnd, message, wParam, lParam);
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      case WM_LBUTTONDOWN:
        // Reports on the press itself, not the release, and only when the style asks for it.
        if (ControlStyle(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  });
}

}  // namespace platform
