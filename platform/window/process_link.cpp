// Cross-process post and send over sequenced-packet Unix sockets. A frame is 32 bytes,
// little-endian: kind, window, message, 0, wParam (64 bits), lParam (64 bits); an answer
// carries the result where wParam stands. Posts to one process go over one kept connection,
// so they arrive in the order posted; each send has a connection of its own, closed when
// its answer has come. Only processes of our own user are heard.
#include "platform/window/process_link.h"

#include "platform/base/lasterror.h"
#include "platform/base/bytes.h"
#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"
#include "platform/window/control_server.h"
#include "platform/window/event_loop.h"
#include "platform/window/window_delivery.h"
#include "platform/window/window_table.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Carries window messages between processes in both directions. For incoming traffic,
// StartProcessLink opens a listening socket, AcceptConnections puts each accepted connection under
// the event loop's watch, and ServeConnection decodes its frames and hands them to the local
// delivery functions. For outgoing traffic, RemotePost reuses the connections in the mutex-guarded
// PostLinks, while RemoteSend opens one and leaves it to a watch callback that answers the
// message. StartProcessLink must have succeeded before others can reach this process.
constexpr size_t kFrameSize = 32;
enum FrameKind : uint32_t { kPost = 1, kSend = 2, kAnswer = 3 };

struct Frame {
  uint32_t kind = 0;
  HWND hwnd = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

void Encode(const Frame& f, uint8_t* p) {
  // Clears bytes 12 to 15 too, which no field fills.
  std::memset(p, 0, kFrameSize);
  bytes::PutU32(p, f.kind);
  bytes::PutU32(p + 4, f.hwnd);
  bytes::PutU32(p + 8, f.message);
  bytes::PutU64(p + 16, f.wParam);
  bytes::PutU64(p + 24, static_cast<uint64_t>(f.lParam));
}

Frame Decode(const uint8_t* p) {
  return Frame{bytes::GetU32(p), bytes::GetU32(p + 4), bytes::GetU32(p + 8), bytes::GetU64(p + 16),
               static_cast<int64_t>(bytes::GetU64(p + 24))};
}

std::string SocketPath(uint32_t pid) { return DesktopPath(ProcessSocketName(pid)); }

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The path needs room for its terminating zero, so one exactly as long as sun_path is refused
  // rather than cut short.
  if (path.size() >= sizeof address->sun_path) {
    SetLastError(kErrorFilenameExcedRange);
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Writes one frame, waiting while the socket is full.
bool WriteFrame(int fd, const Frame& frame) {
  uint8_t packet[kFrameSize];
  Encode(frame, packet);
  for (;;) {
    // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error; without it, SIGPIPE could end
    // the process.
    if (send(fd, packet, kFrameSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kFrameSize)) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    // Reached on non-blocking sockets, such as the accepted ones that answers go out on. The
    // result of poll is not needed, since the next send shows whether there is room.
    pollfd p = {fd, POLLOUT, 0};
    poll(&p, 1, 1000);
  }
}

int Connect(uint32_t pid) {
  sockaddr_un address;
  if (!FillAddress(SocketPath(pid), &address)) return -1;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The kernel supplies the peer's credentials, so the peer cannot simply claim a user in a frame.
// If they cannot be read, the peer counts as foreign.
bool FromOurUser(int fd) {
  ucred peer;
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Owns its descriptor. The watch callback and each pending reply share the ownership, so the
// socket stays open for a late answer even after it is no longer watched.
struct Connection {
  explicit Connection(int f) : fd(f) {}
  ~Connection() { close(fd); }
  int fd;
};

void ServeConnection(const std::shared_ptr<Connection>& connection) {
  for (;;) {
    uint8_t packet[kFrameSize];
    ssize_t n = recv(connection->fd, packet, kFrameSize, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Everything queued has been read; the next arrival calls this again.
    if (n < 0 && errno == EAGAIN) return;
    // Covers a closed peer (n is 0), a read error and a short packet: each ends the watch.
    if (n != static_cast<ssize_t>(kFrameSize)) {
      UnwatchFd(connection->fd);
      return;
    }
    Frame frame = Decode(packet);
    if (frame.kind == kPost) {
      PostToLocalWindow(frame.hwnd, frame.message, frame.wParam, frame.lParam);
    } else if (frame.kind == kSend) {
      auto sent = std::make_shared<SentMessage>(frame.hwnd, frame.message, frame.wParam, frame.lParam);
      sent->reply = [connection](LRESULT result) {
        WriteFrame(connection->fd, Frame{kAnswer, 0, 0, static_cast<uint64_t>(result), 0});
      };
      DeliverRemoteSend(sent);
    }
  }
}

void AcceptConnections(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // The listener is non-blocking, so an empty queue ends the loop here instead of stalling the
    // event loop.
    if (fd < 0) return;
    if (!FromOurUser(fd)) {
      close(fd);
      continue;
    }
    auto connection = std::make_shared<Connection>(fd);
    WatchFd(fd, EPOLLIN, [connection](uint32_t) { ServeConnection(connection); });
  }
}

struct PostLinks {
  std::mutex mutex;
  std::map<uint32_t, int> byPid;
};

// Never destroyed, so posts made while the process is shutting down still find the mutex and map
// intact.
PostLinks& ThePostLinks() {
  static PostLinks* links = new PostLinks();
  return *links;
}

}  // namespace

bool StartProcessLink() {
  static std::mutex mutex;
  static bool started = false;
  // Held throughout, so concurrent first calls cannot both bind. The started flag is set only at
  // the end, which lets a failed start be tried again.
  std::lock_guard<std::mutex> lock(mutex);
  if (started) return true;
  if (!AnnounceProcess()) return false;
  RemoveStaleProcessFiles();
  const uint32_t pid = static_cast<uint32_t>(getpid());
  window_table::RemoveProcess(pid);
  sockaddr_un address;
  std::string path = SocketPath(pid);
  if (!FillAddress(path, &address)) return false;
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    SetLastSocketError(errno);
    return false;
  }
  // A socket file left at this path would make bind fail, even with nobody listening on it.
  unlink(path.c_str());
  // The mode is narrowed before listen, and no connection can succeed until listen, so the file's
  // permissions are in place by then.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    SetLastSocketError(errno);
    close(listener);
    return false;
  }
  if (!WatchFd(listener, EPOLLIN, [listener](uint32_t) { AcceptConnections(listener); })) {
    close(listener);
    return false;
  }
  StartControlServer();
  started = true;
  return true;
}

bool RemotePost(uint32_t pid, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  PostLinks& links = ThePostLinks();
  // Held across the write as well, so threads posting to the same process take turns on its
  // connection.
  std::lock_guard<std::mutex> lock(links.mutex);
  Frame frame{kPost, hwnd, message, wParam, lParam};
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = links.byPid.find(pid);
    int fd = found != links.byPid.end() ? found->second : Connect(pid);
    if (fd < 0) break;
    if (WriteFrame(fd, frame)) {
      links.byPid[pid] = fd;
      return true;
    }
    // The process ended, or another took its number: connect afresh once.
    close(fd);
    // Without this, the next lookup would find a closed descriptor number, which may by then
    // belong to another file.
    links.byPid.erase(pid);
  }
  SetLastError(kErrorInvalidWindowHandle);
  return false;
}

// True means the message is on its way, not that it has been answered; the result arrives later
// through message->Answer.
bool RemoteSend(uint32_t pid, std::shared_ptr<SentMessage> message) {
  int fd = Connect(pid);
  if (fd < 0 || !WriteFrame(fd, Frame{kSend, message->hwnd, message->message, message->wParam, message->lParam})) {
    if (fd >= 0) close(fd);
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  // Switched only after the frame is written, so that the write itself could block.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool watched = WatchFd(fd, EPOLLIN, [fd, message](uint32_t) {
    uint8_t packet[kFrameSize];
    ssize_t n = recv(fd, packet, kFrameSize, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    LRESULT result = n == static_cast<ssize_t>(kFrameSize) ? static_cast<LRESULT>(Decode(packet).wParam) : 0;
    // Unwatched before closing, so the descriptor number cannot be reused while the old watch
    // still stands.
    UnwatchFd(fd);
    close(fd);
    message->Answer(result);
  });
  // No callback will run in this case, so the descriptor is closed here and the caller learns of
  // the failure from the result.
  if (!watched) close(fd);
  return watched;
}

}  // namespace platform
