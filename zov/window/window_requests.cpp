// The in-process channel of the private messages that carry work instead of numbers.
#include "zov/window/window_requests.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/window/window.h"
#include "zov/window/caret.h"
#include "zov/window/child_controls.h"

namespace {

// The window and message are kept beside the work so that Take can check that a ticket arrives
// where it was meant to.
struct Request {
  platform::HWND hwnd;
  uint32_t message;
  WindowWork work;
  // Kept here, not in the message's answer, so the sender reads what its own work gave.
  platform::LRESULT result = 0;
};

// The lock guards both the counter and the map. Tickets start at 1, so a message whose parameter
// is 0 finds no request.
struct Channel {
  std::mutex lock;
  uint64_t next_ticket = 1;
  std::unordered_map<uint64_t, std::shared_ptr<Request>> waiting;
};

Channel& TheChannel() {
  // Made on first use and never destroyed, so window threads still running while the process ends
  // can go on using it.
  static Channel* channel = new Channel();
  return *channel;
}

bool TravelsTheChannel(uint32_t message, platform::WPARAM wParam) {
  switch (message) {
    case kMsgCallFunction: case kMsgFaxService: case kMsgFieldCaret: case kMsgDeleteObject:
    case kMsgEmbedBrowser: case kMsgSpellCheck: case kMsgFocusField: case kMsgCreateControl:
    case kMsgRemoveItem: case kMsgColumnLayout:
      return true;
    case kMsgRemoveItems:
      return wParam != kRemoveById;
    default:
      return false;
  }
}

uint64_t Enter(const std::shared_ptr<Request>& request) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  uint64_t ticket = c.next_ticket++;
  c.waiting[ticket] = request;
  return ticket;
}

// The request of that ticket, taken out of the channel, when it was made for this window
// and message; null otherwise.
std::shared_ptr<Request> Take(uint64_t ticket, platform::HWND hwnd, uint32_t message) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  auto found = c.waiting.find(ticket);
  // A ticket that comes with the wrong window or message leaves the request in place for its
  // proper receiver.
  if (found == c.waiting.end() || found->second->hwnd != hwnd || found->second->message != message) return nullptr;
  // Moved out before the erase, which ends the map entry. Once taken, the same ticket finds
  // nothing, so no request runs twice.
  std::shared_ptr<Request> request = std::move(found->second);
  c.waiting.erase(found);
  return request;
}

void Forget(uint64_t ticket) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  c.waiting.erase(ticket);
}

}  // namespace

// The sender keeps its own share of the request, so the result can be read after the channel has
// dropped it. If the work never ran, the result is still the 0 it started with.
platform::LRESULT SendWindowRequest(OWindow* w, uint32_t message, WindowWork work) {
  auto request = std::make_shared<Request>(Request{w->hwnd, message, std::move(work)});
  uint64_t ticket = Enter(request);
  platform::SendMessage(w->hwnd, message, 0, static_cast<platform::LPARAM>(ticket));
  // Does nothing when the window took the request; otherwise it removes one that nobody will
  // fetch.
  Forget(ticket);
  return request->result;
}

// Nobody waits here, so the work must not refer to the caller's locals. After a successful post
// the channel holds the request until the window takes it or is destroyed.
bool PostWindowRequest(OWindow* w, uint32_t message, WindowWork work) {
  uint64_t ticket = Enter(std::make_shared<Request>(Request{w->hwnd, message, std::move(work)}));
  if (platform::PostMessage(w->hwnd, message, 0, static_cast<platform::LPARAM>(ticket))) return true;
  Forget(ticket);
  return false;
}

bool ChannelMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                    platform::LRESULT* result) {
  if (!TravelsTheChannel(message, wParam)) return false;
  *result = 0;
  std::shared_ptr<Request> request = Take(static_cast<uint64_t>(lParam), w->hwnd, message);
  if (!request) {
    std::fprintf(stderr, "window %u dropped message %u: only this process's interpreter may send it\n", w->hwnd,
                 message);
    std::fflush(stderr);
    return true;
  }
  // The channel's lock is free by now, so the work may itself send or post requests.
  request->result = request->work();
  *result = request->result;
  return true;
}

void DropWindowRequests(OWindow* w) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  // The dropped work is destroyed with the lock held, so the destructors of what it captured must
  // not call into the channel.
  std::erase_if(c.waiting, [w](const auto& entry) { return entry.second->hwnd == w->hwnd; });
}
