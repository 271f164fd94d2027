// Acceptor threads: each waits in accept() and serves what it accepts, so a connection is
// served by one thread from its first byte to its close without a hand-over between threads.
// Threads are kept for the next client (a few spare ones at most), which spares the system
// a thread's creation and its stack for every connection.
#include "Selvok/acceptors.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Selvok/fatal.h"
#include "Selvok/log.h"
#include "platform/base/lasterror.h"
#include "platform/threads/thread.h"

namespace {

// Idle threads beyond this many end after their connection.
constexpr int32_t kMostSpareThreads = 32;
// A pause after running out of descriptors, so the waiting client does not spin the loop.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{100};

// Accept failures a busy server meets and goes on from: a client gone before it was taken,
// a signal, no descriptor left for now.
bool AcceptMayGoOn(uint32_t error) {
  return error == platform::kWsaEconnaborted || error == platform::kWsaEintr || error == platform::kWsaEmfile;
}

class Acceptors {
 public:
  Acceptors(Server& server, platform::Socket listening) : server_(server), listening_(listening) {}

  // The first thread's life: it never ends.
  [[noreturn]] void RunFirst() {
    for (;;) {
      ServeNext();
      Release(true);
    }
  }

  // A further thread's life: it ends when enough spare threads wait.
  void RunFurther() {
    do ServeNext();
    while (Release(false));
  }

 private:
  // Accepts and serves one connection, making sure another thread accepts meanwhile.
  void ServeNext() {
    const platform::Socket client = Accept();
    if (Claim()) StartThread();
    ServeSocket(server_, client);
  }

  platform::Socket Accept() {
    for (;;) {
      const platform::Socket client = platform::AcceptSocket(listening_);
      if (client != platform::kInvalidSocket) return client;
      const uint32_t error = platform::GetLastError();
      if (!AcceptMayGoOn(error)) ServerFatal("Unable to accept", std::strerror(errno));
      Log("Unable to accept (error " + std::to_string(error) + "), going on");
      if (error == platform::kWsaEmfile) std::this_thread::sleep_for(kOutOfDescriptorsPause);
    }
  }

  // This thread now serves a connection; true when another thread must start to accept.
  bool Claim() {
    std::lock_guard<std::mutex> hold(lock_);
    --idle_;
    if (idle_ > 0 || threads_ >= server_.settings.mostConnections) return false;
    ++threads_;
    ++idle_;
    return true;
  }

  // The connection is done; true when this thread goes back to accepting, false when it
  // ends (a lasting one never does).
  bool Release(bool lasting) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!lasting && idle_ >= kMostSpareThreads) {
      --threads_;
      return false;
    }
    ++idle_;
    return true;
  }

  void StartThread() {
    try {
      platform::Thread::Start([this] {
        RunFurther();
        return 0u;
      });
    } catch (const std::system_error& failure) {
      Log("CreateThread for ServeSocket failed: " + std::to_string(failure.code().value()));
      std::lock_guard<std::mutex> hold(lock_);
      --threads_;
      --idle_;
    }
  }

  Server& server_;
  const platform::Socket listening_;
  std::mutex lock_;
  int32_t threads_ = 1;  // the first is the caller's
  int32_t idle_ = 1;     // threads waiting in accept()
};

}  // namespace

void ServeConnections(Server& server, platform::Socket listening) {
  Acceptors acceptors(server, listening);
  acceptors.RunFirst();
}
