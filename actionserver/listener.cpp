// Accepting clients. A signal only writes to a pipe that the accept loop watches; the loop
// then takes the company's writer lock, so the server stops between changes, never inside
// one, and writes out its log.
#include "actionserver/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "actionserver/connection.h"
#include "actionserver/requestlog.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;
// Descriptors kept for the listening socket, the database files and the log.
constexpr rlim_t kReservedFiles = 64;
// How long a connection over the cap may take to close after it was refused, and how
// many such connections wait at once.
constexpr auto kRefusedLinger = std::chrono::seconds(1);
constexpr size_t kMostRefused = 256;

int stop_pipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(stop_pipe[1], &byte, 1);
}

std::string AddressText(const platform::SocketAddress& address) {
  std::string host;
  std::string service;
  if (!platform::AddressName(address, &host, &service, NI_NUMERICHOST | NI_NUMERICSERV)) return "?";
  return host + ":" + service;
}

// The connections served at once: the one asked for, lowered when the process may not open
// that many files (the soft limit is raised as far as the hard one allows first).
int32_t ConnectionCap(int32_t most) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return most;
  const rlim_t wanted = static_cast<rlim_t>(most) + kReservedFiles;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur >= wanted) return most;
  return files.rlim_cur > 2 * kReservedFiles ? static_cast<int32_t>(files.rlim_cur - kReservedFiles) : 1;
}

// Connections refused over the cap. Closing a socket whose client has already sent bytes
// would reset the connection; instead its sending side is shut (the client reads the end
// of the stream, as from any closed connection) and whatever it still sends is read and
// dropped until it closes or the linger time is over.
class RefusedConnections {
 public:
  void Add(platform::Socket socket) {
    if (entries_.size() >= kMostRefused) Close(entries_.begin());
    platform::SetSocketNonBlocking(socket, true);
    platform::ShutdownSocket(socket, platform::ShutdownHow::kSend);
    entries_.push_back({socket, Clock::now() + kRefusedLinger});
  }

  void Watch(std::vector<pollfd>& watched) const {
    for (const Entry& entry : entries_) watched.push_back({entry.socket, POLLIN, 0});
  }

  // Milliseconds until the oldest linger ends, -1 when none waits.
  int Timeout() const {
    if (entries_.empty()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(entries_.front().until - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
  }

  // Reads from the sockets poll found ready (first at index from) and closes the ones that
  // ended or whose time is over.
  void Serve(const std::vector<pollfd>& watched, size_t from) {
    const Clock::time_point now = Clock::now();
    auto entry = entries_.begin();
    for (size_t i = from; i < watched.size() && entry != entries_.end(); ++i) {
      bool ended = entry->until <= now;
      if (watched[i].revents != 0) {
        // One read per wake, so that a client that keeps sending cannot hold the loop.
        uint8_t dropped[4096];
        const int32_t got = platform::ReceiveSocket(entry->socket, dropped, sizeof dropped);
        ended = ended || got == 0 || (got < 0 && platform::GetLastError() != platform::kWsaEwouldblock);
      }
      entry = ended ? Close(entry) : std::next(entry);
    }
  }

 private:
  struct Entry {
    platform::Socket socket;
    Clock::time_point until;
  };
  using Entries = std::list<Entry>;

  Entries::iterator Close(Entries::iterator entry) {
    platform::CloseSocket(entry->socket);
    return entries_.erase(entry);
  }

  Entries entries_;
};

}  // namespace

int RunServer(Company& company, const ListenOptions& options) {
  const platform::Socket listening = platform::ListenTcp(options.address, options.port, kBacklog);
  if (listening == platform::kInvalidSocket) {
    std::fprintf(stderr, "actionserver: cannot listen on %s:%u because %s\n",
                 options.address.empty() ? "*" : options.address.c_str(), options.port, LastErrorName());
    return 1;
  }
  platform::SocketAddress local;
  platform::LocalAddress(listening, &local);
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) return 1;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, OnStopSignal);
  signal(SIGINT, OnStopSignal);
  LogLine("serving " + company.folder + " on " + AddressText(local));
  FlushLog();

  const int32_t cap = ConnectionCap(options.mostConnections);
  std::atomic<int32_t> connections{0};
  RefusedConnections refused;
  for (;;) {
    std::vector<pollfd> watched = {{listening, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    refused.Watch(watched);
    if (poll(watched.data(), watched.size(), refused.Timeout()) < 0) continue;
    if (watched[1].revents != 0) break;
    refused.Serve(watched, 2);
    if ((watched[0].revents & POLLIN) == 0) continue;
    platform::SocketAddress peer;
    const platform::Socket client = platform::AcceptSocket(listening, &peer);
    if (client == platform::kInvalidSocket) continue;
    const std::string peerText = AddressText(peer);
    if (connections.load() >= cap) {
      LogLine(peerText + " refused: " + std::to_string(cap) + " connections already");
      refused.Add(client);
      continue;
    }
    ++connections;
    std::thread([&company, &connections, client, peerText, serve = options.serve] {
      ServeConnection(company, client, peerText, serve);
      --connections;
    }).detach();
  }
  company.writers.lock();
  LogLine("stopped");
  FlushLog();
  _exit(0);
}
