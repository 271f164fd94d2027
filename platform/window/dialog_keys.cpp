// The dialog keys: Tab order along WS_TABSTOP, arrows within a group, Enter for the default
// button and Escape for Cancel, each unless the control with the focus asks for the key.
#include <algorithm>

#include "platform/window/control_support.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"

namespace platform {

namespace {

// Turns key presses inside a dialog into focus moves and button commands. IsDialogMessage is the
// way in: it offers a WM_KEYDOWN to DialogKey and dispatches whatever that declines. DialogKey
// first asks the focused control which keys it wants, then moves the focus through Step or sends
// WM_COMMAND to the dialog. Tab and arrows share Step and differ only in the list and the test
// they give it.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;

std::vector<HWND> ChildrenOf(HWND dialog) {
  std::vector<HWND> children;
  for (HWND w : ProcessWindows()) {
    // Only direct children count, and the order of ProcessWindows becomes the Tab order.
    if (GetParent(w) == dialog) children.push_back(w);
  }
  return children;
}

bool IsWithin(HWND hwnd, HWND dialog) {
  for (HWND w = hwnd; w != 0; w = GetParent(w)) {
    if (w == dialog) return true;
  }
  return false;
}

bool Usable(HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w); }

// The next usable child after `from` (or before it), wrapping, that passes the test.
template <typename Test>
HWND Step(const std::vector<HWND>& children, HWND from, bool previous, Test test) {
  const int32_t n = static_cast<int32_t>(children.size());
  if (n == 0) return 0;
  auto at = std::find(children.begin(), children.end(), from);
  // An unknown `from` starts just outside the list: forwards from n - 1, so the first try is child
  // 0, and backwards from 0, so it is the last child.
  int32_t start = at == children.end() ? (previous ? 0 : n - 1) : static_cast<int32_t>(at - children.begin());
  for (int32_t k = 1; k <= n; ++k) {
    // Adding n keeps the index positive. With 3 children, one step back from 0 gives -1, then 2.
    // At k = n the search is back at `from`, which is tried last.
    HWND w = children[((start + (previous ? -k : k)) % n + n) % n];
    if (Usable(w) && test(w)) return w;
  }
  return 0;
}

void Focus(HWND w) {
  SetFocus(w);
  if (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(w, EM_SETSEL, 0, -1);
}

// The next control of the focus's group: groups start at controls with WS_GROUP.
HWND GroupStep(HWND dialog, HWND from, bool previous) {
  std::vector<HWND> children = ChildrenOf(dialog);
  auto at = std::find(children.begin(), children.end(), from);
  if (at == children.end()) return 0;
  auto first = at;
  while (first != children.begin() && !(ControlStyle(*first) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != children.end() && !(ControlStyle(*last) & WS_GROUP)) ++last;
  // With A and C starting groups in A B C D, the group of B is A B, so a step forward from B wraps
  // to A.
  return Step(std::vector<HWND>(first, last), from, previous, [](HWND) { return true; });
}

void PressButton(HWND dialog, int32_t id) {
  HWND button = GetDlgItem(dialog, id);
  SendMessage(dialog, WM_COMMAND, MakeWParam(static_cast<uint32_t>(id), BN_CLICKED), static_cast<LPARAM>(button));
}

int32_t DefaultButton(HWND dialog, HWND focus) {
  // A focused push button wins over the marked default, so Enter presses the button the user is
  // on.
  if (focus != 0 && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    return static_cast<int32_t>(GetWindowLongPtr(focus, GWLP_ID));
  for (HWND w : ChildrenOf(dialog)) {
    if (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return static_cast<int32_t>(GetWindowLongPtr(w, GWLP_ID));
  }
  return kIdOk;
}

// True when the key was a dialog key and has been acted on.
bool DialogKey(HWND dialog, const Message& message) {
  const uint32_t key = static_cast<uint32_t>(message.wParam);
  // A key sent to the dialog itself counts as no focus; Tab then starts at the first control and
  // arrows do nothing.
  HWND focus = message.hwnd != dialog ? message.hwnd : 0;
  const LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, key, 0) : 0;
  if (code & DLGC_WANTALLKEYS) return false;
  switch (key) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      HWND next = GetNextDlgTabItem(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      if (next) Focus(next);
      // The key is used up even when there is nowhere to go, so it is not translated into a
      // character.
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      HWND next = GroupStep(dialog, focus, key == VK_LEFT || key == VK_UP);
      if (!next) return true;
      Focus(next);
      if ((SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) SendMessage(next, BM_CLICK, 0, 0);
      return true;
    }
    case VK_RETURN:
      PressButton(dialog, DefaultButton(dialog, focus));
      return true;
    case VK_ESCAPE:
      PressButton(dialog, kIdCancel);
      return true;
    default:
      return false;
  }
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND from, bool previous) {
  return Step(ChildrenOf(dialog), from, previous, [](HWND w) { return (ControlStyle(w) & WS_TABSTOP) != 0; });
}

bool IsDialogMessage(HWND dialog, const Message& message) {
  // False leaves the message to the caller. True means it has been dealt with or dispatched here,
  // so the caller must not dispatch it again.
  if (message.hwnd == 0 || !IsWithin(message.hwnd, dialog)) return false;
  if (message.message == WM_KEYDOWN && DialogKey(dialog, message)) return true;
  TranslateMessage(message);
  DispatchMessage(message);
  return true;
}

}  // namespace platform
