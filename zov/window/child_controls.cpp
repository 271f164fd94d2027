// Child controls of interpreter windows on the window thread.
#include "zov/window/child_controls.h"

#include <map>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/window/controls.h"
#include "platform/window/focus.h"
#include "platform/window/window.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/window_requests.h"
#include "zov/window/windows.h"

namespace {

// The procedure each subclassed control had before, by control.
struct Subclassed {
  // Guards the map below, which is read for each message of a subclassed control and changed when
  // one is made or destroyed.
  std::mutex mutex;
  std::map<platform::HWND, platform::WindowProc> procs;
};

// The object is never deleted, so a control that is still receiving messages while the process
// ends finds the map intact.
Subclassed& TheSubclassed() {
  static auto* subclassed = new Subclassed();
  return *subclassed;
}

// The lock is released on return, before the caller runs the procedure it gets. Holding it during
// that call would deadlock as soon as the procedure caused another message to a subclassed
// control.
platform::WindowProc OwnProc(platform::HWND hwnd) {
  Subclassed& s = TheSubclassed();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.procs.find(hwnd);
  return found == s.procs.end() ? nullptr : found->second;
}

// Edit, list and combo boxes report to the script's window: they take every key, hand Shift
// and the Tab and Enter they do not want to the current output window, and a right release
// becomes the window's command of the control's id plus the window's offset.
platform::LRESULT ControlSubclassProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                      platform::LPARAM lParam) {
  // Looked up before the switch because WM_NCDESTROY erases the entry, yet that message must still
  // reach the control's own procedure.
  platform::WindowProc own = OwnProc(hwnd);
  OWindow* output = CurrentOutputWindow();
  switch (message) {
    case platform::WM_GETDLGCODE:
      return platform::DLGC_WANTALLKEYS;
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP:
      // The control itself does not see Shift when there is an output window; without one the key
      // takes the normal path.
      if (wParam == platform::VK_SHIFT && output) {
        platform::PostMessage(output->hwnd, message, wParam, lParam);
        return 0;
      }
      break;
    case platform::WM_CHAR:
      // A control with ES_WANTRETURN keeps Tab as well as Enter.
      if ((wParam == '\t' || wParam == '\r') && output &&
          !(platform::GetWindowLongPtr(hwnd, platform::GWL_STYLE) & platform::ES_WANTRETURN)) {
        platform::PostMessage(output->hwnd, message, wParam, lParam);
        return 0;
      }
      break;
    case platform::WM_RBUTTONUP:
      // An offset of 0 turns this off and leaves the right click to the control. With id 5 and
      // offset 100 the window receives command 105.
      if (output && output->right_click_offset != 0) {
        int32_t id = static_cast<int32_t>(platform::GetWindowLongPtr(hwnd, platform::GWLP_ID));
        platform::PostMessage(output->hwnd, platform::WM_COMMAND,
                              static_cast<uint32_t>(AddInt32(id, output->right_click_offset)), 0);
        platform::SetFocus(output->hwnd);
        return 0;
      }
      break;
    // The last message a window gets. The lock ends with this block, before the control's own
    // procedure is called below.
    case platform::WM_NCDESTROY: {
      Subclassed& s = TheSubclassed();
      std::lock_guard<std::mutex> lock(s.mutex);
      s.procs.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return platform::CallWindowProc(own, hwnd, message, wParam, lParam);
}

bool IsSubclassedKind(const std::string& class_name) {
  return class_name == "EDIT" || class_name == "LISTBOX" || class_name == "COMBOBOX";
}

platform::HWND CreateControl(OWindow* w, DisplayItem* item, ControlSpec& spec) {
  platform::HWND hwnd = platform::CreateWindowEx(
      spec.ex_style, spec.class_name, spec.text, spec.style, TwidsToClientX(w, spec.x), TwidsToClientY(w, spec.y),
      TwidsToPixelsX(w, spec.width), TwidsToPixelsY(w, spec.height), w->hwnd, spec.id, nullptr);
  if (!hwnd) {
    // The last error belongs to the thread that failed, so it travels back to the requesting
    // thread in the spec.
    spec.error = platform::GetLastError();
    return 0;
  }
  if (IsSubclassedKind(spec.class_name)) {
    Subclassed& s = TheSubclassed();
    // The swap and the recording happen under one lock, so no lookup can find the new procedure
    // installed without its predecessor in the map.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.procs[hwnd] = reinterpret_cast<platform::WindowProc>(platform::SetWindowLongPtr(
        hwnd, platform::GWLP_WNDPROC, reinterpret_cast<int64_t>(&ControlSubclassProc)));
  }
  // Ties the control to its display item; RemoveControlItem reads the pointer back from here.
  platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, reinterpret_cast<int64_t>(item));
  std::shared_ptr<const platform::Font> font = w->current_font ? w->current_font->font : nullptr;
  // Passes the address of a local shared pointer, which works because SendMessage returns only
  // after the message is handled; a posted message would find it gone. Visible controls are asked
  // to redraw.
  platform::SendMessage(hwnd, platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(&font),
                        (spec.style & platform::WS_VISIBLE) != 0);
  return hwnd;
}

}  // namespace

// The item must exist before the control, whose user data points to it, and the handle is entered
// in the item afterwards. The spec is captured by reference, so it has to outlive the request.
platform::HWND AddControlItem(OWindow* w, ControlSpec& spec) {
  DisplayItem* item = BeginControlItem(w, {spec.x, spec.y, AddInt32(spec.x, spec.width), AddInt32(spec.y, spec.height)});
  auto hwnd = static_cast<platform::HWND>(
      SendWindowRequest(w, kMsgCreateControl, [w, item, &spec] { return CreateControl(w, item, spec); }));
  // Covers a request that gave neither a handle nor an error, so that a result of 0 comes with a
  // nonzero error.
  if (hwnd == 0 && spec.error == 0) spec.error = platform::kErrorInvalidWindowHandle;
  FinishControlItem(w, item, hwnd);
  return hwnd;
}

// Does nothing when the parent is not an interpreter window. The work goes to the window thread
// because freeing the item ends in DestroyWindow, which must run on the thread that made the
// control.
void RemoveControlItem(platform::HWND control) {
  OWindow* w = OWindowOfHandle(platform::GetParent(control));
  if (!w) return;
  auto* item = reinterpret_cast<DisplayItem*>(platform::GetWindowLongPtr(control, platform::GWLP_USERDATA));
  SendWindowRequest(w, kMsgRemoveItem, [w, item] {
    RemoveItem(w, item);
    return 0;
  });
}

bool ControlMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM,
                    platform::LRESULT* result) {
  switch (message) {
    case kMsgFocusWindow:
      *result = platform::GetFocus();
      return true;
    // wParam carries the address of a colour structure to fill in, not a device context, and the
    // result 1 stands in place of a brush.
    case platform::WM_CTLCOLORBTN:
    case platform::WM_CTLCOLORSTATIC:
      reinterpret_cast<platform::ControlColours*>(wParam)->background = w->background;
      *result = 1;
      return true;
    default:
      return false;
  }
}
