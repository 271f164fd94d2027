// Times a zov script adding a generated file (default 200 MiB) to a new archive with zipadd
// against Debian's `zip -9 -j` archiving the same file, both as whole programs writing a fresh
// archive. Rounds alternate which program goes first, after one warm-up run of each; each
// round gives the ratios of zov's wall time and archive size to zip's.
//   zip_bench [MEGABYTES [ROUNDS]]   (default 200 MiB, 5 rounds)
// Prints the median and range of the ratios, each program's median time and peak memory,
// and the load average before and after. A program's peak memory counts from the runner's
// own at its start, which the peak of `true` shows.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timedrun.h"

namespace fs = std::filesystem;

namespace {

// Business data as it is archived: text lines of counters, names and amounts, with a byte of
// noise in each so that the file compresses well but not to nothing.
bool Generate(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  uint32_t seed = 12345;
  static const char* const kNames[] = {"Harbour Freight", "Lindqvist & Sons", "Ostara Mills", "Pemberton Joinery"};
  for (uint64_t written = 0, line = 0; written < bytes; ++line) {
    seed = seed * 1103515245u + 12345u;
    chunk += "INV" + std::to_string(100000 + line) + "," + kNames[seed % 4] + "," + std::to_string(seed % 100000) +
             "." + std::to_string(seed % 100) + "," + static_cast<char>('!' + (seed >> 24) % 90) + "\n";
    if (chunk.size() >= (1u << 20) || written + chunk.size() >= bytes) {
      const size_t size = std::min<uint64_t>(chunk.size(), bytes - written);
      out.write(chunk.data(), static_cast<std::streamsize>(size));
      written += size;
      chunk.clear();
    }
  }
  return static_cast<bool>(out.flush());
}

void PrintRatios(const char* what, const std::vector<double>& values) {
  std::printf("  zov's %s over zip's: median %.3f [%.3f-%.3f]\n", what, Median(values),
              *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (megabytes == 0 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [MEGABYTES [ROUNDS]]\n", argv[0]);
    return 2;
  }
  const std::string zov = (fs::absolute(argv[0]).parent_path() / "zov").string();
  std::string pattern = (fs::temp_directory_path() / "zipbenchXXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  // Made by a child, so that the runner's own memory, from which every timed program's
  // peak counts, stays small.
  if (!InChild([&] { return Generate(folder + "/data.bin", megabytes << 20); })) {
    std::fprintf(stderr, "zip_bench: cannot write %s/data.bin\n", folder.c_str());
    return 1;
  }
  std::ofstream(folder + "/add.zov") << "let z = zipopen (\"zov.zip\", 2) in\n"
                                        "let p = 0 in\n"
                                        "let added = zipadd (z, \"data.bin\", p) in\n"
                                        "let c = zipclose z in\n"
                                        "added";
  setenv("TARVO_HEADLESS", "1", 1);
  const std::string load_before = LoadAverage();
  auto timed = [&](const std::vector<std::string>& args, const char* archive) {
    fs::remove(folder + "/" + archive);
    sync();
    return RunTimed(args, folder);
  };
  auto zip = [&] { return timed({"zip", "-9", "-q", "-j", "zip.zip", "data.bin"}, "zip.zip"); };
  auto add = [&] { return timed({zov, folder + "/add.zov"}, "zov.zip"); };
  zip();
  add();
  std::vector<double> time_ratios, size_ratios, zip_seconds, zov_seconds;
  long zip_peak = 0, zov_peak = 0;
  for (int round = 0; round < rounds; ++round) {
    TimedRun z{}, v{};
    if (round % 2 == 0) {
      z = zip();
      v = add();
    } else {
      v = add();
      z = zip();
    }
    time_ratios.push_back(v.seconds / z.seconds);
    size_ratios.push_back(static_cast<double>(fs::file_size(folder + "/zov.zip")) /
                          static_cast<double>(fs::file_size(folder + "/zip.zip")));
    zip_seconds.push_back(z.seconds);
    zov_seconds.push_back(v.seconds);
    zip_peak = std::max(zip_peak, z.peakKilobytes);
    zov_peak = std::max(zov_peak, v.peakKilobytes);
  }
  const long floor = RunTimed({"true"}, folder).peakKilobytes;
  const double zip_megabytes = static_cast<double>(fs::file_size(folder + "/zip.zip")) / (1 << 20);
  const double zov_megabytes = static_cast<double>(fs::file_size(folder + "/zov.zip")) / (1 << 20);
  fs::remove_all(folder);
  std::printf("data.bin %llu MiB, %d rounds, load %s before, %s after\n", static_cast<unsigned long long>(megabytes),
              rounds, load_before.c_str(), LoadAverage().c_str());
  std::printf("  zip -9 %.3f s median, archive %.2f MiB, peak %.1f MiB\n", Median(zip_seconds), zip_megabytes,
              zip_peak / 1024.0);
  std::printf("  zipadd %.3f s median, archive %.2f MiB, peak %.1f MiB\n", Median(zov_seconds), zov_megabytes,
              zov_peak / 1024.0);
  std::printf("  (true  peak %.1f MiB)\n", floor / 1024.0);
  PrintRatios("wall time", time_ratios);
  PrintRatios("archive size", size_ratios);
  return 0;
}
