// The table of sockets the Tdp layer owns, shared by the sockets' window thread and the
// interpreter thread under one lock.
#include "common/tdpsockets.h"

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

bool TdpSocketEnded(int32_t socket) {
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.count(socket) == 0 || !Owned().ended.insert(socket).second) return false;
  }
  platform::SocketClosing(socket);
  return true;
}

bool TdpCloseSocket(int32_t socket) {
  {
    std::lock_guard<std::mutex> hold(Owned().lock);
    if (Owned().open.erase(socket) == 0) return false;
    Owned().ended.erase(socket);
    Owned().accepted.erase(socket);
    Owned().released.erase(socket);
  }
  if (TdpClientSocket() == socket) SetTdpClientSocket(0);
  platform::CloseSocket(socket);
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
