// The in-process channel of the private messages whose work involves addresses (a display
// item, a control's description, a function, a column layout): the sender hands the window
// its work as a typed request, and the message it sends or posts carries only the request's
// ticket. A window thread never takes an address out of a message's parameters, so the same
// numbers coming from another process, or from a script's postmessage or sendmessage, find
// no request of theirs and are dropped with a line on standard error. Private messages of
// plain integers stay open to every sender.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// The messages that travel only through the channel.
enum : uint32_t {
  kMsgCallFunction = 32769,  // runs the request's function on the window thread
  kMsgFaxService = 32773,    // faxes the window through the fax service; the job id or -1
  kMsgDeleteObject = 32781,
  kMsgEmbedBrowser = 32783,
  kMsgSpellCheck = 32818,
  kMsgColumnLayout = 32826,  // the spreadsheet export's column widths
  kMsgRemoveItems = 1034,    // wParam 1: the items whose id is lParam (open to all); 2, 4: a request
};

// What 1034's wParam asks to remove.
enum : uint32_t { kRemoveById = 1, kRemoveAtPoint = 2, kRemoveInRect = 4 };

using WindowWork = std::function<platform::LRESULT()>;

// Has the window's thread do the work under the message number and waits for it; the work's
// result, or 0 when the window is gone before it was done. From the window thread itself the
// work runs at once.
platform::LRESULT SendWindowRequest(OWindow* w, uint32_t message, WindowWork work);
// Queues the work behind the window's other posted messages; false when the window cannot
// take it.
bool PostWindowRequest(OWindow* w, uint32_t message, WindowWork work);

// Window thread: true for a message that belongs to the channel, whose request (when one
// came with it) has been done with its result in *result.
bool ChannelMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                    platform::LRESULT* result);
// The window is destroyed: requests still waiting for it are dropped.
void DropWindowRequests(OWindow* w);
