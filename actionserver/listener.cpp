// Accepting clients. A signal only writes to a pipe that the accept loop watches; the loop
// then takes the company lock, so the server stops between requests, never inside a write.
#include "actionserver/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "actionserver/connection.h"
#include "actionserver/requestlog.h"
#include "common/failure.h"
#include "platform/sockets/socket.h"

namespace {

constexpr int kBacklog = 128;
constexpr int32_t kMostConnections = 512;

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

  std::atomic<int32_t> connections{0};
  for (;;) {
    pollfd watched[2] = {{listening, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) break;
    if ((watched[0].revents & POLLIN) == 0) continue;
    platform::SocketAddress peer;
    const platform::Socket client = platform::AcceptSocket(listening, &peer);
    if (client == platform::kInvalidSocket) continue;
    const std::string peerText = AddressText(peer);
    if (connections.load() >= kMostConnections) {
      LogLine(peerText + " refused: " + std::to_string(kMostConnections) + " connections already");
      platform::CloseSocket(client);
      continue;
    }
    ++connections;
    std::thread([&company, &connections, client, peerText, interval = options.progressInterval] {
      ServeConnection(company, client, peerText, interval);
      --connections;
    }).detach();
  }
  company.lock.lock();
  LogLine("stopped");
  std::fflush(stdout);
  _exit(0);
}
