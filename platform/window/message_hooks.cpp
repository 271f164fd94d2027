// Each thread's get-message hooks, newest first.
#include "platform/window/message_hooks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Hooks = std::vector<std::pair<uint64_t, std::shared_ptr<GetMessageHook>>>;

// Each thread has its own list and only that thread touches it, so no lock is needed.
Hooks& ThreadHooks() {
  thread_local Hooks hooks;
  return hooks;
}

bool Installed(const Hooks& hooks, uint64_t id) {
  return std::any_of(hooks.begin(), hooks.end(), [id](const auto& hook) { return hook.first == id; });
}

}  // namespace

uint64_t SetGetMessageHook(GetMessageHook hook) {
  // The counter is shared by all threads, so an id from one thread finds nothing in another's
  // list.
  static std::atomic<uint64_t> next_id{1};
  uint64_t id = next_id++;
  Hooks& hooks = ThreadHooks();
  hooks.insert(hooks.begin(), {id, std::make_shared<GetMessageHook>(std::move(hook))});
  return id;
}

bool UnhookGetMessageHook(uint64_t id) {
  Hooks& hooks = ThreadHooks();
  return std::erase_if(hooks, [id](const auto& hook) { return hook.first == id; }) > 0;
}

void RunGetMessageHooks(const Message& message) {
  Hooks& hooks = ThreadHooks();
  if (hooks.empty()) return;
  // The copy keeps the loop and the running function alive when a hook removes itself. Hooks
  // installed meanwhile are not in it and start with the next message.
  const Hooks running = hooks;
  for (const auto& [id, hook] : running) {
    if (Installed(hooks, id)) (*hook)(message);
  }
}

}  // namespace platform
