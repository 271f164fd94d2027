// Socket events through the process's epoll loop. Each socket's state says which events
// are armed; the epoll interest is recomputed from it after every change.
#include "platform/window/socket_notifier.h"

#include "platform/base/lasterror.h"
#include "platform/sockets/socketevents.h"
#include "platform/window/event_loop.h"
#include "platform/window/window.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace platform {

namespace {

// One entry for each selected socket. An armed flag that is true means the next such event may
// still be posted; all start true, so the first event of each kind is reported. An entry with
// closed set is erased in the same OnSocketEvent call.
struct SocketState {
  HWND hwnd = 0;
  uint32_t message = 0;
  uint32_t events = 0;
  bool listening = false;
  bool connecting = false;
  bool readArmed = true;
  bool acceptArmed = true;
  bool writeArmed = true;
  bool closed = false;
};

// The mutex guards the map and its entries, since the socket calls and the epoll callback both
// change them.
struct Notifier {
  std::mutex mutex;
  std::map<int, SocketState> sockets;
};

// The first use registers the hooks, once. The object is never deleted, so a socket call made late
// in process exit still finds it.
Notifier& TheNotifier() {
  static Notifier* notifier = [] {
    // The socket calls tell the notifier when an event is to be asked for again.
    SetSocketEventHooks({SocketReceived, SocketAccepted, SocketSendWouldBlock, SocketConnectStarted, SocketClosing});
    return new Notifier();
  }();
  return *notifier;
}

uint32_t InterestOf(const SocketState& s) {
  if (s.closed) return 0;
  uint32_t interest = 0;
  // A listening socket is watched for nothing but FD_ACCEPT; the read and write flags play no
  // part.
  if (s.listening) return (s.events & FD_ACCEPT) && s.acceptArmed ? uint32_t{EPOLLIN} : 0u;
  // FD_CLOSE alone also needs EPOLLIN, because Interpret finds the end of the stream by a probing
  // read.
  if (s.readArmed && (s.events & (FD_READ | FD_CLOSE | FD_OOB))) interest |= EPOLLIN | EPOLLRDHUP;
  // The end of a connect shows as writability, so EPOLLOUT is needed even when FD_WRITE was not
  // asked for.
  if (s.connecting || (s.writeArmed && (s.events & FD_WRITE))) interest |= EPOLLOUT;
  return interest;
}

LPARAM Event(uint32_t event, uint32_t error) { return MakeLParam(event, error); }

// Reading SO_ERROR also clears it, so the value must be taken once and kept. A connect that
// succeeded gives 0.
uint32_t PendingError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error ? SocketErrorFromErrno(error) : 0;
}

struct Post {
  uint32_t event;
  uint32_t error;
};

// Works out what the epoll events mean for the socket and disarms what fired.
std::vector<Post> Interpret(int fd, SocketState& s, uint32_t epollEvents) {
  std::vector<Post> posts;
  if (s.listening) {
    s.acceptArmed = false;
    posts.push_back({FD_ACCEPT, 0});
    return posts;
  }
  if (s.connecting && (epollEvents & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
    s.connecting = false;
    uint32_t error = PendingError(fd);
    if (s.events & FD_CONNECT) posts.push_back({FD_CONNECT, error});
    // A failed connect sends its error with FD_CONNECT and posts no FD_CLOSE; closed makes the
    // caller drop the socket.
    if (error) {
      s.closed = true;
      return posts;
    }
    // FD_WRITE is queued after FD_CONNECT, so the window hears of the connection before it is
    // asked to send.
    if (s.events & FD_WRITE) {
      s.writeArmed = false;
      posts.push_back({FD_WRITE, 0});
    }
    return posts;
  }
  if ((epollEvents & EPOLLOUT) && s.writeArmed && (s.events & FD_WRITE)) {
    s.writeArmed = false;
    posts.push_back({FD_WRITE, 0});
  }
  if (epollEvents & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    char probe;
    // The peek leaves the byte for the program. If a peer sends 10 bytes and closes, the probe
    // gives 1 and FD_READ is posted; once the program has received them all, a probe gives 0 and
    // FD_CLOSE follows with error 0.
    ssize_t n = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      if (s.readArmed && (s.events & FD_READ)) {
        s.readArmed = false;
        posts.push_back({FD_READ, 0});
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      uint32_t error = n == 0 ? 0 : SocketErrorFromErrno(errno);
      s.closed = true;
      if (s.events & FD_CLOSE) posts.push_back({FD_CLOSE, error});
    }
  }
  return posts;
}

// State changes happen under the lock, posting after it: SocketClosing takes the same mutex, which
// is not recursive, and would deadlock if called while it is held.
void OnSocketEvent(int fd, uint32_t epollEvents) {
  HWND hwnd;
  uint32_t message;
  std::vector<Post> posts;
  {
    std::lock_guard<std::mutex> lock(TheNotifier().mutex);
    auto found = TheNotifier().sockets.find(fd);
    if (found == TheNotifier().sockets.end()) return;
    SocketState& s = found->second;
    posts = Interpret(fd, s, epollEvents);
    // Copied out because s dangles once the entry is erased.
    hwnd = s.hwnd;
    message = s.message;
    if (s.closed) {
      // A closed socket reports hang-up for ever: stop watching it.
      TheNotifier().sockets.erase(found);
      UnwatchFd(fd);
    } else {
      ChangeFdEvents(fd, InterestOf(s));
    }
  }
  for (const Post& p : posts) {
    if (!PostMessage(hwnd, message, static_cast<WPARAM>(fd), Event(p.event, p.error))) {
      // The window is gone: nobody is left to hear this socket.
      SocketClosing(fd);
      return;
    }
  }
}

// The callback holds only the descriptor and looks the state up anew, so an event arriving after
// the entry was erased is ignored.
bool Watch(int fd, const SocketState& s) {
  return WatchFd(fd, InterestOf(s), [fd](uint32_t epollEvents) { OnSocketEvent(fd, epollEvents); });
}

// The flag and the epoll interest change under one lock, so they cannot drift apart. Sockets that
// were never selected are passed over.
void Rearm(int fd, bool SocketState::*flag) {
  std::lock_guard<std::mutex> lock(TheNotifier().mutex);
  auto found = TheNotifier().sockets.find(fd);
  if (found == TheNotifier().sockets.end()) return;
  found->second.*flag = true;
  ChangeFdEvents(fd, InterestOf(found->second));
}

}  // namespace

bool AsyncSelect(int fd, HWND hwnd, uint32_t message, uint32_t events) {
  if (events == 0) {
    SocketClosing(fd);
    return true;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(kWsaEinval);
    return false;
  }
  // The present flags are read first so that adding O_NONBLOCK keeps the others.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    SetLastSocketError(errno);
    return false;
  }
  SocketState s;
  s.hwnd = hwnd;
  s.message = message;
  s.events = events;
  int accepting = 0;
  socklen_t size = sizeof accepting;
  s.listening = getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting;
  sockaddr_storage peer;
  socklen_t peerSize = sizeof peer;
  bool unconnected = !s.listening && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0;
  tcp_info info = {};
  socklen_t infoSize = sizeof info;
  // Catches a connect begun before this call: such a socket has no peer yet and stands in
  // TCP_SYN_SENT. Where TCP_INFO cannot be read, it counts as not connecting.
  s.connecting = unconnected && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_state == TCP_SYN_SENT;
  std::lock_guard<std::mutex> lock(TheNotifier().mutex);
  // A second call for the same socket replaces window, message and events instead of adding to
  // them, and arms everything again.
  TheNotifier().sockets[fd] = s;
  // An unconnected socket reports hang-up to epoll until it connects: watch it from then.
  if (unconnected && !s.connecting) return true;
  if (!Watch(fd, s)) {
    TheNotifier().sockets.erase(fd);
    return false;
  }
  return true;
}

void SocketConnectStarted(int fd) {
  std::lock_guard<std::mutex> lock(TheNotifier().mutex);
  auto found = TheNotifier().sockets.find(fd);
  // An entry already connecting was put under watch by AsyncSelect or an earlier call.
  if (found == TheNotifier().sockets.end() || found->second.connecting) return;
  found->second.connecting = true;
  Watch(fd, found->second);
}

void SocketReceived(int fd) { Rearm(fd, &SocketState::readArmed); }

void SocketAccepted(int fd) { Rearm(fd, &SocketState::acceptArmed); }

void SocketSendWouldBlock(int fd) { Rearm(fd, &SocketState::writeArmed); }

// The entry goes first, so an event that slips in before UnwatchFd finds nothing to post. A socket
// without an entry needs no work, which makes repeated calls harmless.
void SocketClosing(int fd) {
  {
    std::lock_guard<std::mutex> lock(TheNotifier().mutex);
    if (TheNotifier().sockets.erase(fd) == 0) return;
  }
  UnwatchFd(fd);
}

}  // namespace platform
