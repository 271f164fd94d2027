// Message boxes: the decision between policy, log and dialog, and the box's dialog.
#include "platform/window/message_box.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/lasterror.h"
#include "platform/window/control_support.h"
#include "platform/window/controls.h"
#include "platform/window/focus.h"

namespace platform {

namespace {

// Indexed by the style's type bits, from MB_OK (0) to MB_CANCELTRYCONTINUE (6), so the order of
// the sets must follow those values. Within a set the order is both the row from left to right and
// what MB_DEFBUTTON1 and the rest count.
const std::vector<int32_t> kButtonSets[] = {
    {IDOK},
    {IDOK, IDCANCEL},
    {IDABORT, IDRETRY, IDIGNORE},
    {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO},
    {IDRETRY, IDCANCEL},
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
};

constexpr int32_t kMargin = 16;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonGap = 8;
// The id of the text's control. No button set holds it, so a command that carries it closes
// nothing.
constexpr int32_t kTextId = 0xFFFF;

struct Box {
  std::string caption;
  std::string text;
  std::vector<int32_t> buttons;
  int32_t defaultButton = IDOK;
};

bool HasButton(const Box& box, int32_t button) {
  return std::find(box.buttons.begin(), box.buttons.end(), button) != box.buttons.end();
}

// Escape and the close box (both come as IDCANCEL): Cancel where there is one, OK on a lone
// OK; a box without either stays open.
int32_t CloseAnswer(const Box& box) {
  if (HasButton(box, IDCANCEL)) return IDCANCEL;
  // Abort/Retry/Ignore and Yes/No come to 0 here, which ShowBox takes as "do not close".
  return box.buttons.size() == 1 ? box.buttons[0] : 0;
}

// The text's size as the box's static control lays it out: lines as wide as they are, up
// to 600 pixels, longer ones broken at words.
Rect TextPlace(const std::string& text) {
  const Font& font = *SystemControlFont();
  int32_t widest = 0;
  // Runs up to and including the text's size, so that an empty text still has one pass. For
  // "ab\ncd" the lines end at 2 and 5, and the start goes from 0 to 3 to 6, which ends the loop.
  for (size_t at = 0; at <= text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    widest = std::max(widest, TextWidth(font, std::string_view(text).substr(at, end - at)));
    at = end + 1;
  }
  Rect place{0, 0, std::min(widest + 4, 600), 0};
  // Only a measuring surface: with kDtCalcRect the text is laid out but not drawn, so one pixel is
  // enough.
  Bitmap scratch(1, 1, 0);
  DeviceContext dc(scratch);
  dc.SelectFont(SystemControlFont());
  // At least one line high, so an empty text still gets a place.
  place.bottom = std::max(dc.DrawText(text, place, kDtWordBreak | kDtCalcRect), LineHeight(font)) + 4;
  return place;
}

DialogTemplate BoxTemplate(const Box& box) {
  const Rect text = TextPlace(box.text);
  const int32_t count = static_cast<int32_t>(box.buttons.size());
  // Three buttons take 3 * 80 + 2 * 8 = 256 pixels.
  const int32_t row = count * kButtonWidth + (count - 1) * kButtonGap;
  DialogTemplate t;
  t.caption = box.caption;
  // The widest of text, button row and 180 decides, so a short text with a lone OK gives 180 + 32
  // = 212.
  t.width = std::max({text.Width(), row, 180}) + 2 * kMargin;
  t.height = kMargin + text.Height() + kMargin + kButtonHeight + kMargin;
  t.items.push_back({kStaticClass, box.text, kTextId, SS_LEFT, {kMargin, kMargin, t.width - kMargin, kMargin + text.Height()}});
  int32_t x = (t.width - row) / 2;
  // Counted from the bottom, which lands one margin below the text: with a text 20 high the box is
  // 94 high and the buttons start at 52, that is 16 + 20 + 16.
  const int32_t y = t.height - kMargin - kButtonHeight;
  for (int32_t button : box.buttons) {
    uint32_t style = WS_TABSTOP | (button == box.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    t.items.push_back({kButtonClass, ButtonName(button), button, style, {x, y, x + kButtonWidth, y + kButtonHeight}});
    x += kButtonWidth + kButtonGap;
  }
  return t;
}

int32_t ShowBox(HWND owner, const Box& box) {
  // The box is captured by reference, so it must live until DialogBoxIndirect returns.
  auto proc = [&box](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_INITDIALOG) {
      ListOpenDialog({hwnd, box.caption, box.text, box.buttons, box.defaultButton, nullptr});
      SetFocus(GetDlgItem(hwnd, box.defaultButton));
      return true;
    }
    if (message != WM_COMMAND) return false;
    int32_t id = static_cast<int32_t>(LoWord(wParam));
    // IDCANCEL is looked at first, because Escape sends it even when the box has no Cancel button:
    // on a lone OK it turns into IDOK. Other ids count only when they belong to a button of this
    // box.
    int32_t answer = id == IDCANCEL ? CloseAnswer(box) : HasButton(box, id) ? id : 0;
    if (answer) EndDialog(hwnd, answer);
    return true;
  };
  intptr_t answer = DialogBoxIndirect(owner, BoxTemplate(box), proc, 0);
  // A WM_QUIT, or a box that could not be made, takes the default answer.
  return answer > 0 ? static_cast<int32_t>(answer) : box.defaultButton;
}

}  // namespace

int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t style) {
  uint32_t type = style & MB_TYPEMASK;
  // The type bits can hold up to 15 but there are sets only for 0 to 6, so this check must come
  // before the table is read.
  if (type >= std::size(kButtonSets)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  Box box{caption, text, kButtonSets[type]};
  // MB_DEFBUTTON3 is 0x200 and gives index 2. In an OK/Cancel box that is past the end, and the
  // first button becomes the default.
  size_t defaultIndex = (style & MB_DEFMASK) >> 8;
  box.defaultButton = box.buttons[defaultIndex < box.buttons.size() ? defaultIndex : 0];
  UnseenAnswer unseen = AnswerWhenUnseen(caption, text);
  if (unseen.show) return ShowBox(owner, box);
  // A rule's button counts only if this box has it; otherwise the box is logged and answered like
  // one without a rule.
  if (HasButton(box, unseen.button)) return unseen.button;
  std::fprintf(stderr, "[message box] %s\n%s\n[answer] %s\n", caption.c_str(), text.c_str(),
               ButtonName(box.defaultButton).c_str());
  std::fflush(stderr);
  return box.defaultButton;
}

}  // namespace platform
