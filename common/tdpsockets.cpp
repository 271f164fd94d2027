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
};

OwnedSockets& Owned() {
  static OwnedSockets owned;
  return owned;
}

}  // namespace

void TdpOwnSocket(int32_t socket) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  Owned().open.insert(socket);
  Owned().ended.erase(socket);
}

bool TdpOwnsSocket(int32_t socket) {
  std::lock_guard<std::mutex> hold(Owned().lock);
  return Owned().open.count(socket) > 0;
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
  }
  if (TdpClientSocket() == socket) SetTdpClientSocket(0);
  platform::CloseSocket(socket);
  return true;
}
