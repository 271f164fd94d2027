// Record reads against redis GETs: actionserver serves the sample company (made by
// makesample, 10x) and answers record reads ("02" code 3) of the debtors; redis-server holds
// the same records as values under their keys. Each of the clients sends one request, reads
// its whole reply (each receive takes what has arrived), and sends the next (no pipelining).
// Every client connects (and signs on) before the requests are timed: the server's CPU
// time for that is shown apart, as "connect CPU". Rounds alternate which server goes first;
// each round gives the ratios of actionserver's requests per second, 99th percentile
// latency and CPU time per request to redis's.
//   actionserver_bench [CLIENTS [REQUESTS_PER_CLIENT [ROUNDS]]]   (default 50, 2000, 3)
// Prints per server the median requests per second, p50 and p99 latency, CPU seconds and
// peak memory, the median and range of the ratios, and the load average before and after.
// Then the client's key scan (ScanKeys) over 10^5 keys of their own: keys per second, and
// the scan requests the server logged against the ceil(10^5 / 511) expected.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/actionserver/benchclient.h"
#include "bench/timedrun.h"
#include "common/tdp.h"
#include "platform/sockets/socket.h"
#include "tarvowin/qfm/keyoperations.h"
#include "tarvowin/qfm/recordrequests.h"

namespace {

uint16_t FreePort() {
  platform::Socket s = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::SocketAddress address;
  platform::LocalAddress(s, &address);
  const uint16_t port = platform::AddressPort(address);
  platform::CloseSocket(s);
  return port;
}

std::string Resp(const std::vector<std::string>& words) {
  std::string text = "*";
  text.append(std::to_string(words.size())).append("\r\n");
  for (const std::string& w : words) {
    text.append("$").append(std::to_string(w.size())).append("\r\n").append(w).append("\r\n");
  }
  return text;
}

// A GET's reply: "$n\r\n" then n bytes and CRLF; the value without the CRLF.
bool ReadBulk(Replies& replies, std::string* value) {
  std::string head;
  if (!replies.Line(&head) || head.empty() || head[0] != '$') return false;
  const long n = std::atol(head.c_str() + 1);
  if (n < 0 || !replies.Want(static_cast<size_t>(n) + 2)) return false;
  *value = replies.Take(static_cast<size_t>(n) + 2);
  value->resize(static_cast<size_t>(n));
  return true;
}

// One server's share of a round.
struct Phase {
  double rate = 0;       // requests per second over all clients
  double p50 = 0, p99 = 0;  // milliseconds from a request's send to its reply's last byte
  double cpu = 0;        // the server's CPU seconds over the requests
  double cpuPerRequest = 0;
  double setupCpu = 0;   // the server's CPU seconds while the clients connected (and signed on)
};

// Runs the clients, each doing its requests through request(client, i), which answers
// whether the reply was right. Every client connects first; the clock and the server's CPU
// time start once all have, so that a sign-on's password check (slow on purpose, once per
// connection) is counted apart from the requests.
template <typename Request>
Phase Measure(pid_t server, int clients, int requests, const std::function<platform::Socket()>& connect,
              Request request) {
  std::atomic<long> wrong{0};
  std::mutex merge;
  std::vector<double> latencies;
  std::latch connected(clients);
  std::latch go(1);
  const double setupBefore = CpuSeconds(server);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      platform::Socket s = connect();
      connected.count_down();
      go.wait();
      Replies replies(s);
      std::vector<double> mine;
      mine.reserve(static_cast<size_t>(requests));
      for (int i = 0; i < requests; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        if (!request(s, replies, c, i)) ++wrong;
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
      }
      platform::CloseSocket(s);
      std::lock_guard<std::mutex> hold(merge);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  connected.wait();
  Phase phase;
  const double cpuBefore = CpuSeconds(server);
  phase.setupCpu = cpuBefore - setupBefore;
  const auto start = std::chrono::steady_clock::now();
  go.count_down();
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wrong != 0) {
    std::fprintf(stderr, "%ld wrong answers\n", wrong.load());
    std::exit(1);
  }
  const double total = static_cast<double>(clients) * requests;
  phase.rate = total / seconds;
  std::sort(latencies.begin(), latencies.end());
  phase.p50 = latencies[latencies.size() / 2];
  phase.p99 = latencies[latencies.size() * 99 / 100];
  phase.cpu = CpuSeconds(server) - cpuBefore;
  phase.cpuPerRequest = phase.cpu / total;
  return phase;
}

void PrintRatio(const char* what, const std::vector<double>& values, const char* goal) {
  std::printf("  %-30s %6.2f [%.2f-%.2f]   goal %s\n", what, Median(values),
              *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()), goal);
}

// Key scans as the client walks them: ScanKeys over `keys` keys of their own key type,
// made first through the client's record layer. Answers keys per second over `runs` scans
// (median, lowest and highest) and the scan requests of the last one.
struct ScanRate {
  double median;
  double lowest;
  double highest;
  long requests;
};

uint32_t CountKey(const uint8_t*, uint32_t address) { return address; }

ScanRate KeyScanRate(uint16_t port, int keys, int runs, const std::atomic<long>& scanRequests) {
  TdpStartup();
  TdpConnect(0, "127.0.0.1", port, 0, 1);
  const std::string request = SignOnRequest("manager");
  std::vector<uint8_t> reply(8192);
  int32_t received = 0;
  TdpTransact(TdpClientSocket(), request.data(), static_cast<int32_t>(request.size()), reply.data(),
              static_cast<int32_t>(reply.size()), &received);
  if (received < 8 || std::memcmp(reply.data() + 4, "ACK ", 4) != 0) {
    std::fprintf(stderr, "manager cannot sign on\n");
    std::exit(1);
  }
  signedOnAuthority = 9;
  std::vector<uint8_t> record(64, 0);
  std::memcpy(record.data() + 4, "HJ01ZS", 6);
  for (int i = 0; i < keys; ++i) {
    std::snprintf(reinterpret_cast<char*>(record.data() + 10), 51, "K%06d%-43s", i, "");
    RequestNewRecord(record.data(), 64);
  }
  std::vector<uint8_t> low(56, ' '), high(56, '~');
  std::memcpy(low.data(), "HJ01ZS", 6);
  std::memcpy(high.data(), "HJ01ZS", 6);
  std::vector<double> rates;
  long requests = 0;
  for (int run = 0; run < runs; ++run) {
    const long before = scanRequests.load();
    const auto start = std::chrono::steady_clock::now();
    ScanKeys(low.data(), high.data(), CountKey);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rates.push_back(keys / seconds);
    // The server logs a request once it has answered it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    requests = scanRequests.load() - before;
  }
  std::sort(rates.begin(), rates.end());
  return {rates[rates.size() / 2], rates.front(), rates.back(), requests};
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (clients < 1 || requests < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [CLIENTS [REQUESTS_PER_CLIENT [ROUNDS]]]\n", argv[0]);
    return 2;
  }
  const std::string bin = TARVO_BIN_DIR;
  char pattern[] = "/tmp/actionserver-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string company = folder + "/company";
  MakeCompany(bin, company, "10x", {"viewer", "manager"});
  const ServerStart started = StartServer(bin, company);
  const pid_t server = started.pid;
  const uint16_t port = started.port;
  const int serverOut = started.log;
  // The log goes on being written; drain it so the server never waits on the pipe, and
  // count the key scan requests in it.
  std::atomic<long> scanRequests{0};
  std::thread drain([serverOut, &scanRequests] {
    char buffer[65536];
    std::string line;
    for (ssize_t n; (n = read(serverOut, buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          line += buffer[i];
          continue;
        }
        if (line.find("NRV_BSCAN") != std::string::npos) ++scanRequests;
        line.clear();
      }
    }
  });

  // The debtors' addresses and records, through one key scan.
  platform::Socket probe = platform::ConnectTcp("127.0.0.1", port, 10000);
  std::string low = std::string("HJ0109") + std::string(50, ' ');
  std::string high = std::string("HJ0109") + std::string(50, '~');
  Replies probeReplies(probe);
  Transact(probe, probeReplies, SignOnRequest("viewer"));
  const std::string scan = Transact(probe, probeReplies, RecordRequest(11, 0, Le32(116) + low + high));
  const uint32_t n = GetLe32(scan.data() + 18);
  std::vector<uint32_t> addresses;
  std::vector<std::string> records;
  for (uint32_t i = 0; i < n; ++i) {
    addresses.push_back(GetLe32(scan.data() + 30 + 64 * i + 56));
    records.push_back(Transact(probe, probeReplies, RecordRequest(3, addresses.back(), Le32(0))).substr(18));
  }
  platform::CloseSocket(probe);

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
  Replies loaded(loader);
  for (uint32_t i = 0; i < n; ++i) {
    SendAll(loader, Resp({"SET", "debtor:" + std::to_string(addresses[i]), records[i]}));
    std::string ok;
    loaded.Line(&ok);
  }
  platform::CloseSocket(loader);

  const std::string loadBefore = LoadAverage();
  auto ours = [&] {
    return Measure(
        server, clients, requests,
        [&] {
          platform::Socket s = platform::ConnectTcp("127.0.0.1", port, 10000);
          Replies replies(s);
          Transact(s, replies, SignOnRequest("viewer"));
          return s;
        },
        [&](platform::Socket s, Replies& replies, int c, int i) {
          const size_t k = static_cast<size_t>(c * 31 + i) % n;
          const std::string reply = Transact(s, replies, RecordRequest(3, addresses[k], Le32(0)));
          return reply.size() >= 18 && reply.compare(18, std::string::npos, records[k]) == 0;
        });
  };
  auto theirs = [&] {
    return Measure(
        redis, clients, requests, [&] { return platform::ConnectTcp("127.0.0.1", redisPort, 10000); },
        [&](platform::Socket s, Replies& replies, int c, int i) {
          const size_t k = static_cast<size_t>(c * 31 + i) % n;
          std::string value;
          return SendAll(s, Resp({"GET", "debtor:" + std::to_string(addresses[k])})) && ReadBulk(replies, &value) &&
                 value == records[k];
        });
  };
  std::vector<Phase> server_phases, redis_phases;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      server_phases.push_back(ours());
      redis_phases.push_back(theirs());
    } else {
      redis_phases.push_back(theirs());
      server_phases.push_back(ours());
    }
  }
  std::printf("%u debtor records of %zu bytes, %d clients, %d reads each, %d rounds; load %s before, %s after\n", n,
              records.empty() ? size_t{0} : records[0].size(), clients, requests, rounds, loadBefore.c_str(),
              LoadAverage().c_str());
  std::printf("  %-13s %12s %9s %9s %12s %10s %16s\n", "median", "requests/s", "p50 ms", "p99 ms", "CPU seconds",
              "peak MiB", "connect CPU s");
  auto row = [](const char* name, const std::vector<Phase>& phases, double peak) {
    std::vector<double> rate, p50, p99, cpu, setup;
    for (const Phase& p : phases) {
      rate.push_back(p.rate);
      p50.push_back(p.p50);
      p99.push_back(p.p99);
      cpu.push_back(p.cpu);
      setup.push_back(p.setupCpu);
    }
    std::printf("  %-13s %12.0f %9.3f %9.3f %12.2f %10.1f %16.2f\n", name, Median(rate), Median(p50), Median(p99),
                Median(cpu), peak, Median(setup));
  };
  row("actionserver", server_phases, PeakMiB(server));
  row("redis-server", redis_phases, PeakMiB(redis));
  std::vector<double> rate, p99, cpu;
  for (int round = 0; round < rounds; ++round) {
    const Phase& a = server_phases[static_cast<size_t>(round)];
    const Phase& r = redis_phases[static_cast<size_t>(round)];
    rate.push_back(a.rate / r.rate);
    p99.push_back(a.p99 / r.p99);
    cpu.push_back(a.cpuPerRequest / r.cpuPerRequest);
  }
  std::printf("  actionserver over redis-server per round, median [range]\n");
  PrintRatio("requests per second", rate, "at least 1");
  PrintRatio("p99 latency", p99, "at most 2");
  PrintRatio("CPU time per request", cpu, "at most 1.5");
  const int scanKeys = 100000;
  const ScanRate scanRate = KeyScanRate(port, scanKeys, 5, scanRequests);
  std::printf("client key scan of %d keys: %.0f keys per second (median of 5, range %.0f-%.0f), %ld requests"
              " (%d expected)\n",
              scanKeys, scanRate.median, scanRate.lowest, scanRate.highest, scanRate.requests, (scanKeys + 510) / 511);

  kill(server, SIGTERM);
  kill(redis, SIGTERM);
  waitpid(server, nullptr, 0);
  waitpid(redis, nullptr, 0);
  drain.join();
  redisDrain.join();
  std::filesystem::remove_all(folder);
  return 0;
}
