// A stand-in for the viewer of a report's command stream, for tests.
//   reportsink listen        listens on a loopback port of its own, prints "port N", takes
//                            one report's connection
//   reportsink connect PORT  connects to a listening report on the loopback port (retrying
//                            while it does not listen yet) and sends one byte, as a viewer
//                            must before the report streams
// It records what the report sends until the line ESC "end", closes the connection, and
// then writes the record to standard output. Exit code 1 when the stream broke off first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "reports/runtime/tests/loopback.h"

namespace {

constexpr char kEndLine[] = "\x1b" "end\n";
constexpr int kConnectTries = 400;

int AcceptOne() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  std::printf("port %u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  int peer = accept(listener, nullptr, nullptr);
  close(listener);
  return peer;
}

int ConnectTo(uint16_t port) {
  sockaddr_in address = Loopback(port);
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    int peer = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return send(peer, "v", 1, 0) == 1 ? peer : -1;
    }
    close(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

bool EndsWithEndLine(const std::string& record) {
  size_t size = sizeof kEndLine - 1;
  return record.size() >= size && record.compare(record.size() - size, size, kEndLine) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool listening = std::strcmp(argv[1], "listen") == 0;
  if (!listening && argc < 3) return 2;
  int peer = listening ? AcceptOne() : ConnectTo(static_cast<uint16_t>(std::atoi(argv[2])));
  if (peer < 0) return 1;
  std::string record;
  char chunk[4096];
  ssize_t got = 0;
  while (!EndsWithEndLine(record) && (got = recv(peer, chunk, sizeof chunk, 0)) > 0) record.append(chunk, static_cast<size_t>(got));
  close(peer);
  std::fwrite(record.data(), 1, record.size(), stdout);
  return EndsWithEndLine(record) ? 0 : 1;
}
