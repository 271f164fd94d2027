// Key finds while another program writes the files actionserver serves. A round is a pair of
// halves, each on a fresh copy of the sample company (1x) with a server of its own, in
// alternating order: in one a zov script puts 200,000 records while one client sends 1,000
// FINDs and another 500 NEWs at an even pace; the other sends the same requests at the same
// pace with no writer. The pace spreads the requests over the time the script took alone in
// a first run. Each round gives the ratio of the FIND p99 with the writer to the one without.
//   actionserver_lockwait_bench [ROUNDS]   (default 5)
// Prints each round's figures, then the median and range of the p99s and of the ratio, the
// writer's time, the peak memory of the servers and of the writer, and the load average
// before and after. The goal: a FIND p99 under 200 ms while the script writes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/actionserver/benchclient.h"
#include "bench/timedrun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFinds = 1000;
constexpr int kNews = 500;

// The writer, as a script's author writes a bulk load: one put per record in a loop.
constexpr char kPutScript[] =
    "let dds = (\"AB\", (\"code\", 1, 6), (\"name\", 2, 11), (\"qty\", 3, 4)) in "
    "let o = opentarvo () in valof (setentity \"HJ01\"; "
    "for i = 1 to 200000 in put (dds, (hex i, \"n\", i)))\n";

// A FIND of the company record: a blank entity, key type 01 and the company's code.
std::string FindRequest(int) {
  const std::string key = std::string("    01HJ01") + std::string(46, ' ');
  return RecordRequest(8, 0, Le32(60) + key);
}

// A NEW of a 100-byte record with a key of its own.
std::string NewRequest(int n) {
  std::string text = "BENCH" + std::to_string(n);
  text.resize(50, ' ');
  std::string record = Le32(100).substr(0, 2) + std::string(2, '\0') + "HJ01ZB" + text;
  record.resize(100, '\0');
  return RecordRequest(1, 0, record);
}

// Milliseconds of each of count requests of a client signed on as the user, one every pace.
// A request the server does not answer with an address ends the run.
std::vector<double> Latencies(uint16_t port, const std::string& user, int count, Clock::duration pace,
                              const std::function<std::string(int)>& request) {
  platform::Socket s = platform::ConnectTcp("127.0.0.1", port, 10000);
  Replies replies(s);
  const std::string signedOn = Transact(s, replies, SignOnRequest(user));
  if (signedOn.size() < 8 || signedOn.compare(4, 4, "ACK ") != 0) {
    std::fprintf(stderr, "%s cannot sign on\n", user.c_str());
    std::exit(1);
  }
  std::vector<double> latencies;
  auto next = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(next);
    next += pace;
    const auto start = Clock::now();
    const std::string reply = Transact(s, replies, request(i));
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (reply.size() != 30 || GetLe32(reply.data() + 18) == 0) {
      std::fprintf(stderr, "%s's request %d failed\n", user.c_str(), i);
      std::exit(1);
    }
  }
  platform::CloseSocket(s);
  return latencies;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

// A copy of the company in a new folder beneath the work folder.
std::string FreshCopy(const std::string& company, const std::string& work) {
  static int copies = 0;
  const std::string copy = work + "/copy" + std::to_string(++copies);
  fs::copy(company, copy, fs::copy_options::recursive);
  return copy;
}

struct Half {
  double findP99 = 0;
  double newP99 = 0;
  double serverPeakMiB = 0;
  TimedRun writer{};
};

// One half of a round: a fresh copy served, the two clients, and the writer when asked.
Half RunHalf(const std::string& bin, const std::string& company, const std::string& work, const std::string& script,
             bool writing, Clock::duration findPace, Clock::duration newPace) {
  const std::string copy = FreshCopy(company, work);
  const ServerStart server = StartServer(bin, copy);
  std::thread drain([log = server.log] {
    char buffer[65536];
    while (read(log, buffer, sizeof buffer) > 0) {
    }
  });
  Half half;
  std::thread writer;
  if (writing) writer = std::thread([&] { half.writer = RunTimed({bin + "/zov", script}, copy); });
  // Both halves give the writer the time it takes to start before the requests begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> news;
  std::thread adding([&] { news = Latencies(server.port, "manager", kNews, newPace, NewRequest); });
  const std::vector<double> finds = Latencies(server.port, "viewer", kFinds, findPace, FindRequest);
  adding.join();
  if (writing) writer.join();
  half.findP99 = Percentile(finds, 0.99);
  half.newP99 = Percentile(news, 0.99);
  half.serverPeakMiB = PeakMiB(server.pid);
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  drain.join();
  fs::remove_all(copy);
  return half;
}

void PrintSpread(const char* what, const std::vector<double>& values, const char* unit) {
  std::printf("  %-44s %8.2f%s [%.2f-%.2f]\n", what, Median(values), unit,
              *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
    return 2;
  }
  setenv("TARVO_HEADLESS", "1", 1);
  const std::string bin = TARVO_BIN_DIR;
  char pattern[] = "/tmp/actionserver-lockwait-XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string company = work + "/company";
  MakeCompany(bin, company, "1x", {"viewer", "manager"});
  const std::string script = work + "/puts.zov";
  std::ofstream(script) << kPutScript;

  const std::string alone = FreshCopy(company, work);
  const TimedRun first = RunTimed({bin + "/zov", script}, alone);
  fs::remove_all(alone);
  const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(first.seconds));
  const Clock::duration findPace = span / kFinds;
  const Clock::duration newPace = span / kNews;
  std::printf("the writer alone: %.1f s; a FIND every %.1f ms, a NEW every %.1f ms\n", first.seconds,
              std::chrono::duration<double, std::milli>(findPace).count(),
              std::chrono::duration<double, std::milli>(newPace).count());

  const std::string loadBefore = LoadAverage();
  std::vector<double> busyFinds, quietFinds, ratios, busyNews, quietNews, writerSeconds;
  double serverPeak = 0;
  long writerPeak = 0;
  for (int round = 0; round < rounds; ++round) {
    Half busy, quiet;
    if (round % 2 == 0) {
      busy = RunHalf(bin, company, work, script, true, findPace, newPace);
      quiet = RunHalf(bin, company, work, script, false, findPace, newPace);
    } else {
      quiet = RunHalf(bin, company, work, script, false, findPace, newPace);
      busy = RunHalf(bin, company, work, script, true, findPace, newPace);
    }
    std::printf("round %d: FIND p99 %.2f ms with the writer, %.2f ms without; NEW p99 %.2f ms, %.2f ms; "
                "writer %.1f s\n",
                round + 1, busy.findP99, quiet.findP99, busy.newP99, quiet.newP99, busy.writer.seconds);
    busyFinds.push_back(busy.findP99);
    quietFinds.push_back(quiet.findP99);
    ratios.push_back(busy.findP99 / quiet.findP99);
    busyNews.push_back(busy.newP99);
    quietNews.push_back(quiet.newP99);
    writerSeconds.push_back(busy.writer.seconds);
    serverPeak = std::max({serverPeak, busy.serverPeakMiB, quiet.serverPeakMiB});
    writerPeak = std::max(writerPeak, busy.writer.peakKilobytes);
  }
  std::printf("%d rounds, %d FINDs and %d NEWs a half; load %s before, %s after\n", rounds, kFinds, kNews,
              loadBefore.c_str(), LoadAverage().c_str());
  std::printf("  median [range] over the rounds\n");
  PrintSpread("FIND p99 while zov puts 200,000 records", busyFinds, " ms");
  PrintSpread("FIND p99 with no writer", quietFinds, " ms");
  PrintSpread("ratio of the two", ratios, "x");
  PrintSpread("NEW p99 while zov puts", busyNews, " ms");
  PrintSpread("NEW p99 with no writer", quietNews, " ms");
  PrintSpread("the writer's time beside the server", writerSeconds, " s");
  std::printf("  goal: FIND p99 under 200 ms while zov puts\n");
  std::printf("peak memory: actionserver %.1f MiB, zov %.1f MiB\n", serverPeak, writerPeak / 1024.0);
  fs::remove_all(work);
  return 0;
}
