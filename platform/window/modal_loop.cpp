// The modal message loop shared by message boxes and dialogs.
#include "platform/window/modal_loop.h"

#include "platform/window/window.h"

namespace platform {

bool RunModalLoop(HWND owner, const std::function<bool()>& done) {
  bool disabled_owner = owner != 0 && IsWindow(owner) && IsWindowEnabled(owner);
  if (disabled_owner) EnableWindow(owner, false);
  bool answered = true;
  while (!done()) {
    Message message;
    if (GetMessage(&message, 0, 0, 0) == 0) {
      PostQuitMessage(static_cast<int32_t>(message.wParam));
      answered = false;
      break;
    }
    TranslateMessage(message);
    DispatchMessage(message);
  }
  if (disabled_owner) EnableWindow(owner, true);
  return answered;
}

}  // namespace platform
