// Compiles a generated form (2999 states, 20,000 fields, 50 include files) with qfmdump as
// the client reads it: from actionserver on loopback, once with an empty QfmCache (every
// file downloaded and cached) and once with a filled one (only file times asked for);
// beside it zovdump compiles a generated zov script of the same size. Both programs print
// their trees to /dev/null. Runs alternate (cold, warm, zov) for the rounds asked for; each
// round gives the ratios warm/zov and cold/zov.
//   qfm_compile_bench [ROUNDS]
// Prints the medians and ranges of times and ratios, and each program's peak memory.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "bench/timedrun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIncludes = 50;
constexpr int kRecords = 1500;
constexpr int kDocuments = 1499;
constexpr int kFields = 20000;

// The form: the main file includes parts\part01 .. part50; the records and documents are
// spread over the parts. Answers the bytes written.
size_t WriteForm(const fs::path& files) {
  fs::create_directories(files / "parts");
  std::vector<std::string> parts(kIncludes);
  for (int r = 0; r < kRecords; ++r) {
    std::string& part = parts[r % kIncludes];
    const int fields = kFields / kRecords + (r < kFields % kRecords ? 1 : 0);
    char name[32];
    std::snprintf(name, sizeof name, "Rec%04d", r);
    part += std::string(name) + " uks\n{\n k 12 key\n";
    for (int f = 1; f < fields; ++f)
      part += " f" + std::to_string(f) + (f % 3 == 0 ? " num 10 2\n" : f % 3 == 1 ? " 20 nonblank\n" : " ref 6\n");
    part += "}\n";
  }
  for (int d = 0; d < kDocuments; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "Doc%04d(Rec%04d)", d, d);
    parts[d % kIncludes] += std::string("document ") + name +
                            "\n{\n authority LEVEL\n k : 1 enterable\n 100, 200 hor\n f1 ~ readonly\n"
                            " x := f2 + f3 * 2\n if f2 > 10 then \"big\" else \"small\"\n}\n";
  }
  size_t bytes = 0;
  std::string main = "define LEVEL 2 + 3\n";
  for (int i = 0; i < kIncludes; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "part%02d", i + 1);
    main += std::string("include parts\\") + name + "\n";
    std::ofstream(files / "parts" / (std::string(name) + ".qfm"), std::ios::binary) << parts[i];
    bytes += parts[i].size();
  }
  std::ofstream(files / "bench.qfm", std::ios::binary) << main;
  return bytes + main.size();
}

void WriteScript(const fs::path& path, size_t bytes) {
  std::string script;
  for (int line = 0; script.size() < bytes; ++line) {
    char text[64];
    std::snprintf(text, sizeof text, "v%05d := v%05d + %d;\n", line % 5000, (line * 7 + 3) % 5000, line);
    script += text;
  }
  std::ofstream(path, std::ios::binary) << script << "v00000\n";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Summary(const std::vector<double>& values, const char* unit) {
  char text[128];
  std::snprintf(text, sizeof text, "median %.3f%s (%.3f-%.3f)", Median(values), unit,
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  const fs::path bin = fs::absolute(argv[0]).parent_path();
  setenv("TARVO_BIN", bin.c_str(), 1);
  setenv("TARVO_HEADLESS", "1", 1);
  const std::string folder = MakeTemporaryFolder();
  setenv("TARVO_DESKTOP", (folder + "/desktop").c_str(), 1);
  fs::create_directories(folder + "/desktop");
  const std::string company = MakeSampleCompany(folder);
  const size_t bytes = WriteForm(fs::path(company) / "files");
  const std::string client = folder + "/client";
  fs::create_directories(client + "/QfmCache");
  WriteScript(client + "/same.zov", bytes);
  ServerProcess server(company);
  const std::vector<std::string> qfmdump = {(bin / "qfmdump").string(), "127.0.0.1", std::to_string(server.port()),
                                            "bench.qfm"};
  const std::vector<std::string> zovdump = {(bin / "zovdump").string(), client + "/same.zov"};

  std::vector<double> cold, warm, zov, coldRatio, warmRatio;
  long coldPeak = 0, warmPeak = 0, zovPeak = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(client + "/QfmCache");
    fs::create_directories(client + "/QfmCache");
    TimedRun c = RunTimed(qfmdump, client);
    TimedRun w = RunTimed(qfmdump, client);
    TimedRun z = RunTimed(zovdump, client);
    cold.push_back(c.seconds);
    warm.push_back(w.seconds);
    zov.push_back(z.seconds);
    coldRatio.push_back(c.seconds / z.seconds);
    warmRatio.push_back(w.seconds / z.seconds);
    coldPeak = std::max(coldPeak, c.peakKilobytes);
    warmPeak = std::max(warmPeak, w.peakKilobytes);
    zovPeak = std::max(zovPeak, z.peakKilobytes);
  }
  RemoveFolder(folder);
  std::printf("form of %zu bytes in %d files (%d states, %d fields), %d rounds\n", bytes, kIncludes + 1,
              kRecords + kDocuments, kFields, rounds);
  std::printf("qfmdump, cold cache: %s, peak %ld KiB\n", Summary(cold, " s").c_str(), coldPeak);
  std::printf("qfmdump, warm cache: %s, peak %ld KiB\n", Summary(warm, " s").c_str(), warmPeak);
  std::printf("zovdump, same size:  %s, peak %ld KiB\n", Summary(zov, " s").c_str(), zovPeak);
  std::printf("ratio warm/zov: %s; cold/zov: %s\n", Summary(warmRatio, "").c_str(), Summary(coldRatio, "").c_str());
  return 0;
}
