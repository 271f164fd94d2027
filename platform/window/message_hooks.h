// Get-message hooks: a thread's hooks see each message the thread takes from its queue
// (GetMessage, and PeekMessage with PM_REMOVE) before the caller has it, so that a popup can
// watch its owner's input and close on the next key or click.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/window/messages.h"

namespace platform {

using GetMessageHook = std::function<void(const Message&)>;

// Installs a hook on the calling thread; the newest runs first. Answers its id, never 0.
uint64_t SetGetMessageHook(GetMessageHook hook);
// Removes a hook of the calling thread; false when the thread has none with that id.
bool UnhookGetMessageHook(uint64_t id);
// Runs the calling thread's hooks on a message it took from its queue. A hook may install
// or remove hooks; one removed while the others run is not called.
void RunGetMessageHooks(const Message& message);

}  // namespace platform
