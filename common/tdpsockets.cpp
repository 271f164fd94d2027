// The table of sockets the Tdp layer owns, shared by the sockets' window thread and the
// interpreter thread under one lock.
#include "common/tdpsockets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "common/tdp.h"
#include "platform/sockets/socket.h"
#include "platform/window/socket_notifier.h"

namespace {

struct OwnedSockets {
  std::mutex lock;
  std::set<int32_t> open;
  std::set<int32_t> ended;
  std::set<int32_t> accepted;
  std::set<int32_t> released;
};

OwnedSockets& Owned() {
  static OwnedSockets owned;
  return owned;
}

}  // namespace

namespace {

void Own(int32_t socket, bool accepted) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  Owned().open.insert(socket);
  Owned().ended.erase(socket);
  Owned().released.erase(socket);
  if (accepted) {
    Owned().accepted.insert(socket);
  } else {
    Owned().accepted.erase(socket);
  }
}

}  // namespace

void TdpOwnSocket(int32_t socket) { Own(socket, false); }

void TdpOwnAcceptedSocket(int32_t socket) { Own(socket, true); }

bool TdpOwnsSocket(int32_t socket) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  return Owned().open.count(socket) > 0 && Owned().released.count(socket) == 0;
}

bool TdpReadsSocket(int32_t socket) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  return Owned().open.count(socket) > 0 && Owned().accepted.count(socket) > 0;
}

bool TdpStopReading(int32_t socket) {
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.count(socket) == 0 || Owned().released.count(socket) > 0 || Owned().accepted.erase(socket) == 0)
      return false;
    Owned().ended.erase(socket);
  }
  platform::SocketClosing(socket);
  return true;
}

bool TdpSocketEnded(int32_t socket) {
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.count(socket) == 0 || !Owned().ended.insert(socket).second) return false;
  }
  platform::SocketClosing(socket);
  return true;
}

namespace {

// Takes the socket out of the table; the caller holds the lock and closes it after.
bool Forget(int32_t socket) {
  if (Owned().open.erase(socket) == 0) return false;
  Owned().ended.erase(socket);
  Owned().accepted.erase(socket);
  Owned().released.erase(socket);
  return true;
}

void CloseForgotten(int32_t socket) {
  if (TdpClientSocket() == socket) SetTdpClientSocket(0);
  platform::CloseSocket(socket);
}

// Whether two descriptors are of one connection: a socket's inode lives as long as any of
// its descriptors, so another connection cannot have it.
bool SameConnection(int32_t a, int32_t b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

bool TdpCloseSocket(int32_t socket) {
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (!Forget(socket)) return false;
  }
  CloseForgotten(socket);
  return true;
}

bool TdpReleaseSocket(int32_t socket) {
  bool deferred = false;
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.count(socket) == 0 || Owned().released.count(socket) > 0) return false;
    deferred = Owned().accepted.count(socket) > 0;
    if (deferred) Owned().released.insert(socket);
  }
  if (!deferred) return TdpCloseSocket(socket);
  // The window thread sees the end of the shut-down socket and queues its close record,
  // unless the peer's close is queued already.
  platform::ShutdownSocket(socket, platform::ShutdownHow::kBoth);
  return true;
}

int32_t TdpLendSocket(int32_t socket) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  if (Owned().open.count(socket) == 0 || Owned().released.count(socket) > 0) return -1;
  return fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

void TdpReturnSocket(int32_t socket, int32_t lent) {
  bool closeNumber = false;
  {
    // Decided under the lock, so the number cannot go to another connection meanwhile.
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.count(socket) > 0 && Owned().released.count(socket) == 0 && SameConnection(socket, lent)) {
      if (Owned().accepted.count(socket) > 0) {
        Owned().released.insert(socket);
      } else {
        closeNumber = Forget(socket);
      }
    }
  }
  // An accepted socket's end reaches the window thread, which queues its close record.
  platform::ShutdownSocket(lent, platform::ShutdownHow::kBoth);
  close(lent);
  if (closeNumber) CloseForgotten(socket);
}
