// Record reads against redis GETs: actionserver serves the sample company (made by
// makesample, 10x) and answers record reads ("02" code 3) of the debtors; redis-server holds
// the same records as values under their keys. Each of the clients sends one request, waits
// for its whole reply, and sends the next (no pipelining). Prints both rates and their ratio.
//   actionserver_bench [CLIENTS [REQUESTS_PER_CLIENT]]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets/socket.h"

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& args, const std::string& input, int* out) {
  int in[2];
  int pipeOut[2];
  if (pipe(in) != 0 || pipe(pipeOut) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipeOut[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, pipeOut[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(pipeOut[1]);
  [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  *out = pipeOut[0];
  return pid;
}

int RunToEnd(const std::vector<std::string>& args, const std::string& input) {
  int out = -1;
  const pid_t pid = Start(args, input, &out);
  char buffer[4096];
  while (read(out, buffer, sizeof buffer) > 0) {
  }
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

uint16_t FreePort() {
  platform::Socket s = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::SocketAddress address;
  platform::LocalAddress(s, &address);
  const uint16_t port = platform::AddressPort(address);
  platform::CloseSocket(s);
  return port;
}

bool SendAll(platform::Socket s, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const int32_t n = platform::SendSocket(s, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(platform::Socket s, char* bytes, size_t length) {
  for (size_t have = 0; have < length;) {
    const int32_t n = platform::ReceiveSocket(s, bytes + have, static_cast<int32_t>(length - have));
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
  }
  return true;
}

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
uint32_t GetLe32(const char* p) {
  return static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 | static_cast<uint8_t>(p[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

// One Tdp message out, one back: the reply.
std::string Transact(platform::Socket s, const std::string& request) {
  if (!SendAll(s, request)) return "";
  char word[4];
  if (!ReceiveAll(s, word, 4)) return "";
  std::string reply(word, 4);
  reply.resize(GetLe32(word));
  if (!ReceiveAll(s, reply.data() + 4, reply.size() - 4)) return "";
  return reply;
}

std::string RecordRequest(uint8_t code, uint32_t address, const std::string& data) {
  std::string body = std::string("02BN\0" "00", 7) + static_cast<char>(code) + std::string(2, '\0') + Le32(0) +
                     Le32(address) + Le32(8192) + data;
  return Le32(static_cast<uint32_t>(body.size() + 4)) + body;
}

std::string SignOnRequest() {
  const std::string body = std::string("01BN ") + "SO" + "0000000000" + "viewer viewer";
  return Le32(static_cast<uint32_t>(body.size() + 4)) + body;
}

std::string Resp(const std::vector<std::string>& words) {
  std::string text = "*";
  text.append(std::to_string(words.size())).append("\r\n");
  for (const std::string& w : words) {
    text.append("$").append(std::to_string(w.size())).append("\r\n").append(w).append("\r\n");
  }
  return text;
}

// A GET's reply: "$n\r\n" then n bytes and CRLF.
bool ReadBulk(platform::Socket s, std::string* value) {
  std::string head;
  char c;
  while (ReceiveAll(s, &c, 1) && c != '\n') head += c;
  if (head.empty() || head[0] != '$') return false;
  const long n = std::atol(head.c_str() + 1);
  if (n < 0) return false;
  value->resize(static_cast<size_t>(n) + 2);
  return ReceiveAll(s, value->data(), value->size());
}

template <typename Work>
double Rate(int clients, int requests, Work work) {
  std::atomic<long> wrong{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) threads.emplace_back([&, c] { wrong += work(c); });
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wrong != 0) std::fprintf(stderr, "%ld wrong answers\n", wrong.load());
  return clients * static_cast<double>(requests) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string bin = TARVO_BIN_DIR;
  char pattern[] = "/tmp/actionserver-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string company = folder + "/company";
  if (RunToEnd({bin + "/makesample", company, "--size", "10x"}, "") != 0 ||
      RunToEnd({bin + "/actionserver", "--set-password", company, "viewer"}, "viewer\n") != 0) {
    std::fprintf(stderr, "cannot make the sample company\n");
    return 1;
  }
  int serverOut = -1;
  const pid_t server = Start({bin + "/actionserver", "--port", "0", "--bind", "127.0.0.1", company}, "", &serverOut);
  const std::string serving = ReadLine(serverOut);
  const uint16_t port = static_cast<uint16_t>(std::atoi(serving.c_str() + serving.rfind(':') + 1));
  // The log goes on being written; drain it so the server never waits on the pipe.
  std::thread drain([serverOut] {
    char buffer[65536];
    while (read(serverOut, buffer, sizeof buffer) > 0) {
    }
  });

  // The debtors' addresses and records, through one key scan.
  platform::Socket probe = platform::ConnectTcp("127.0.0.1", port, 10000);
  Transact(probe, SignOnRequest());
  std::string low = std::string("HJ0109") + std::string(50, ' ');
  std::string high = std::string("HJ0109") + std::string(50, '~');
  const std::string scan = Transact(probe, RecordRequest(11, 0, Le32(116) + low + high));
  const uint32_t n = GetLe32(scan.data() + 18);
  std::vector<uint32_t> addresses;
  std::vector<std::string> records;
  for (uint32_t i = 0; i < n; ++i) {
    addresses.push_back(GetLe32(scan.data() + 30 + 64 * i + 56));
    records.push_back(Transact(probe, RecordRequest(3, addresses.back(), Le32(0))).substr(18));
  }
  platform::CloseSocket(probe);
  std::printf("%u debtor records, %d clients, %d reads each\n", n, clients, requests);

  const uint16_t redisPort = FreePort();
  int redisOut = -1;
  const pid_t redis = Start({"redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                             "--appendonly", "no"},
                            "", &redisOut);
  std::thread redisDrain([redisOut] {
    char buffer[4096];
    while (read(redisOut, buffer, sizeof buffer) > 0) {
    }
  });
  platform::Socket loader = platform::kInvalidSocket;
  for (int attempt = 0; attempt < 100 && loader == platform::kInvalidSocket; ++attempt) {
    loader = platform::ConnectTcp("127.0.0.1", redisPort, 1000);
    if (loader == platform::kInvalidSocket) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (uint32_t i = 0; i < n; ++i) {
    SendAll(loader, Resp({"SET", "debtor:" + std::to_string(addresses[i]), records[i]}));
    std::string ok;
    char c;
    while (ReceiveAll(loader, &c, 1) && c != '\n') ok += c;
  }
  platform::CloseSocket(loader);

  const double serverRate = Rate(clients, requests, [&](int c) {
    platform::Socket s = platform::ConnectTcp("127.0.0.1", port, 10000);
    long wrong = 0;
    Transact(s, SignOnRequest());
    for (int i = 0; i < requests; ++i) {
      const size_t k = static_cast<size_t>(c * 31 + i) % n;
      if (Transact(s, RecordRequest(3, addresses[k], Le32(0))).substr(18) != records[k]) ++wrong;
    }
    platform::CloseSocket(s);
    return wrong;
  });
  const double redisRate = Rate(clients, requests, [&](int c) {
    platform::Socket s = platform::ConnectTcp("127.0.0.1", redisPort, 10000);
    long wrong = 0;
    std::string value;
    for (int i = 0; i < requests; ++i) {
      const size_t k = static_cast<size_t>(c * 31 + i) % n;
      SendAll(s, Resp({"GET", "debtor:" + std::to_string(addresses[k])}));
      if (!ReadBulk(s, &value) || value.compare(0, records[k].size(), records[k]) != 0) ++wrong;
    }
    platform::CloseSocket(s);
    return wrong;
  });
  std::printf("actionserver record reads: %.0f per second\n", serverRate);
  std::printf("redis-server GET:          %.0f per second\n", redisRate);
  std::printf("ratio actionserver / redis: %.2f\n", serverRate / redisRate);

  kill(server, SIGTERM);
  kill(redis, SIGTERM);
  waitpid(server, nullptr, 0);
  waitpid(redis, nullptr, 0);
  drain.join();
  redisDrain.join();
  std::filesystem::remove_all(folder);
  return 0;
}
