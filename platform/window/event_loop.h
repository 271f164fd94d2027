// The one epoll thread of a process: it watches the process's desktop socket, the replies
// of cross-process sends and the sockets whose events are posted to windows. Handlers run on
// that thread and must not block.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

using FdHandler = std::function<void(uint32_t epollEvents)>;

// Starts the thread on first use. Watching an fd again replaces its events and handler.
bool WatchFd(int fd, uint32_t epollEvents, FdHandler handler);
// Changes the events of a watched fd.
bool ChangeFdEvents(int fd, uint32_t epollEvents);
// Stops watching; a handler already running for it finishes first unless this is called
// from the loop thread itself.
void UnwatchFd(int fd);

}  // namespace platform
