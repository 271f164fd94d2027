// The modal message loop shared by message boxes, dialogs and popup menus.
#include "platform/window/modal_loop.h"

#include "platform/window/controls.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {

bool RunModalLoop(HWND owner, HWND dialog, const std::function<bool()>& done,
                  const std::function<bool(Message&)>& filter) {
  bool disabled_owner = owner != 0 && IsWindow(owner) && IsWindowEnabled(owner);
  if (disabled_owner) EnableWindow(owner, false);
  auto queue = CurrentQueue();
  bool answered = true;
  while (!done()) {
    // Not GetMessage: it handles messages sent from other threads without returning, and
    // one of them may be the answer; done() is asked again after every look.
    Message message;
    if (!PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
      if (!done()) queue->WaitForNews(queue->NextTimerDue());
      continue;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int32_t>(message.wParam));
      answered = false;
      break;
    }
    if (filter && !filter(message)) continue;
    if (dialog != 0 && IsDialogMessage(dialog, message)) continue;
    TranslateMessage(message);
    DispatchMessage(message);
  }
  if (disabled_owner) EnableWindow(owner, true);
  return answered;
}

}  // namespace platform
