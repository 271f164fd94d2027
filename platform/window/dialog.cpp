// The dialog window: its class procedure, making it from a template, its modal and
// modeless lives, and the list of dialogs waiting for an answer.
#include "platform/window/dialog.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/system_colours.h"
#include "platform/window/control_support.h"
#include "platform/window/focus.h"
#include "platform/window/modal_loop.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Builds dialog windows and carries a modal answer back to the caller. MakeDialog hands a shared
// state to the window as it is created, adds the controls, sends WM_INITDIALOG and shows the
// window. Messages then go to the dialog's own procedure first and to the defaults here when it
// declines. EndDialog only records the result and raises a flag; the loop in DialogBoxIndirect
// sees the flag, and the window is destroyed after that. A separate list under a mutex holds the
// dialogs waiting for an answer.
struct DialogState {
  DialogProc proc;
  bool modal = false;
  std::atomic<bool> ended = false;
  intptr_t result = 0;
};

struct Listed {
  std::mutex mutex;
  std::map<HWND, OpenDialog> dialogs;
};

Listed& TheListed() {
  // Never freed, so the list stays usable while static objects are torn down at exit.
  static Listed* listed = new Listed();
  return *listed;
}

void Unlist(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheListed().mutex);
  TheListed().dialogs.erase(hwnd);
}

void PaintBackground(HWND hwnd) {
  PaintInfo paint = BeginPaint(hwnd);
  {
    // The inner scope releases the window's DC before EndPaint runs.
    WindowDC dc(hwnd, paint.area);
    if (dc.valid()) dc.dc().FillRect(paint.area, Brush{kBsSolid, SystemColour(kColorButtonFace), 0});
  }
  EndPaint(hwnd);
}

LRESULT DefaultButtonAnswer(HWND hwnd) {
  for (HWND child : EnumChildWindows(hwnd)) {
    // The parent test skips controls nested deeper than the dialog's own children. A default
    // button with id 1 gives 0x534B0001: the id in the low word, the marker in the high word.
    if (GetParent(child) == hwnd && (SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
      return MakeLParam(static_cast<uint32_t>(GetWindowLongPtr(child, GWLP_ID)), DC_HASDEFID);
    }
  }
  return 0;
}

LRESULT DialogWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CreateStruct*>(lParam);
    // createParams points at a shared_ptr local to MakeDialog, so it must be copied here, while
    // CreateWindowEx is still running.
    SetClassState(hwnd, *static_cast<std::shared_ptr<DialogState>*>(created->createParams));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  auto state = StateOf<DialogState>(hwnd);
  if (!state) return DefWindowProc(hwnd, message, wParam, lParam);
  // Handled before the dialog's procedure is asked, so that procedure does not see WM_NCDESTROY.
  if (message == WM_NCDESTROY) {
    Unlist(hwnd);
    SetClassState(hwnd, nullptr);
    return 0;
  }
  LRESULT result = 0;
  if (state->proc && state->proc(hwnd, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      // A nonzero answer lets MakeDialog set the focus. A procedure prevents this by returning
      // true with its result left at 0.
      return 1;
    case WM_PAINT:
      PaintBackground(hwnd);
      return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      // Closing takes the same path as a click on Cancel, so the procedure needs one handler for
      // both.
      SendMessage(hwnd, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return DefaultButtonAnswer(hwnd);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Centred on the owner, or near the top left of the screen without one.
Point PlaceFor(HWND owner, int32_t width, int32_t height) {
  Rect around;
  if (owner == 0 || !GetWindowRect(owner, &around)) return {120, 90};
  // An owner at left 100, 800 wide, puts a dialog 300 wide at 100 + 250 = 350. Negative places
  // become 0.
  return {std::max(0, around.left + (around.Width() - width) / 2), std::max(0, around.top + (around.Height() - height) / 2)};
}

HWND MakeDialog(HWND owner, const DialogTemplate& dialog, const std::shared_ptr<DialogState>& state, LPARAM parameter) {
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterClass(WindowClass{kDialogClass, DialogWindowProc, 0}); });
  auto param = state;
  Point at = PlaceFor(owner, dialog.width, dialog.height);
  HWND hwnd = CreateWindowEx(WS_EX_DLGMODALFRAME, kDialogClass, dialog.caption, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             at.x, at.y, dialog.width, dialog.height, 0, 0, &param);
  if (!hwnd) return 0;
  for (const DialogItem& item : dialog.items) {
    if (!CreateWindowEx(0, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, item.place.left,
                        item.place.top, item.place.Width(), item.place.Height(), hwnd, item.id, nullptr)) {
      // One control that fails takes the whole dialog with it, so callers never get a partly
      // filled one.
      DestroyWindow(hwnd);
      return 0;
    }
  }
  HWND first = GetNextDlgTabItem(hwnd, 0, false);
  if (SendMessage(hwnd, WM_INITDIALOG, static_cast<WPARAM>(first), parameter) && first) {
    SetFocus(first);
    if (SendMessage(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(first, EM_SETSEL, 0, -1);
  }
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
  if (!IsWindow(hwnd)) return 0;
  ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

}  // namespace

intptr_t DialogBoxIndirect(HWND owner, const DialogTemplate& dialog, DialogProc proc, LPARAM parameter) {
  auto state = std::make_shared<DialogState>();
  state->proc = std::move(proc);
  state->modal = true;
  HWND hwnd = MakeDialog(owner, dialog, state, parameter);
  if (!hwnd) return -1;
  bool ended = RunModalLoop(owner, hwnd, [&state] { return state->ended.load(); });
  DestroyWindow(hwnd);
  // The state is still held here, so the result can be read after the window is gone.
  return ended ? state->result : 0;
}

HWND CreateDialogIndirect(HWND owner, const DialogTemplate& dialog, DialogProc proc, LPARAM parameter) {
  auto state = std::make_shared<DialogState>();
  state->proc = std::move(proc);
  return MakeDialog(owner, dialog, state, parameter);
}

bool EndDialog(HWND dialog, intptr_t result) {
  // The class is checked first because StateOf is told which type to expect.
  if (GetClassName(dialog) != kDialogClass) return false;
  auto state = StateOf<DialogState>(dialog);
  if (!state || !state->modal) return false;
  Unlist(dialog);
  // The result is stored before the flag, so a loop that sees the flag also sees the result.
  state->result = result;
  state->ended = true;
  return true;
}

std::string GetDlgItemText(HWND dialog, int32_t id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? GetWindowText(item) : "";
}

bool SetDlgItemText(HWND dialog, int32_t id, const std::string& text) {
  HWND item = GetDlgItem(dialog, id);
  return item && SetWindowText(item, text);
}

void ListOpenDialog(const OpenDialog& dialog) {
  std::lock_guard<std::mutex> lock(TheListed().mutex);
  TheListed().dialogs[dialog.hwnd] = dialog;
}

std::vector<OpenDialog> OpenDialogs() {
  std::vector<OpenDialog> open;
  std::lock_guard<std::mutex> lock(TheListed().mutex);
  // Entries are copied out, so the caller can run `values` after the lock is released.
  for (auto& [hwnd, dialog] : TheListed().dialogs) open.push_back(dialog);
  return open;
}

}  // namespace platform
