// Times fennick converting a generated data.acc (default 1024 MiB) against cp copying the
// same file, both as whole programs writing a fresh file after the page cache's dirty pages
// are written out. Rounds alternate which program goes first, after one warm-up copy; each
// round gives the ratios of fennick's wall and CPU time to cp's.
//   fennick_bench [MEGABYTES [ROUNDS]]   (default 1024 MiB, 5 rounds)
// Prints the median and range of the ratios, each program's median times and peak memory,
// and the load average before and after; the converter's target is at most 1.3x cp. A
// program's peak memory counts from the runner's own at its start, which the peak of `true`
// shows.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timedrun.h"
#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

// Writes data.acc of about the size with records of 60 to 800 bytes.
bool Generate(const std::string& path, uint64_t bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<uint8_t> chunk;
  chunk.reserve(8u << 20);
  chunk.resize(dbfiles::kAdminSize, 0);
  uint64_t written = 0;
  uint32_t seed = 12345;
  while (written + chunk.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t size = 60 + (seed >> 8) % 741;
    const size_t at = chunk.size();
    chunk.resize(at + size, static_cast<uint8_t>('A' + seed % 26));
    std::memcpy(chunk.data() + at + 4, "HJ0109", 6);
    dbfiles::SealRecord(chunk.data() + at, size);
    if (chunk.size() > (8u << 20) - 1024) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return std::fclose(out), false;
      written += chunk.size();
      chunk.clear();
    }
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return std::fclose(out), false;
  written += chunk.size();
  uint8_t admin[dbfiles::kAdminSize] = {};
  PutU32(admin + 4, static_cast<uint32_t>(written));
  dbfiles::SealRecord(admin, dbfiles::kAdminSize);
  if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(admin, 1, sizeof admin, out) != sizeof admin) {
    return std::fclose(out), false;
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (megabytes == 0 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [MEGABYTES [ROUNDS]]\n", argv[0]);
    return 2;
  }
  const std::string fennick = (std::filesystem::absolute(argv[0]).parent_path() / "fennick").string();
  std::string pattern = (std::filesystem::temp_directory_path() / "fennickbenchXXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  // Made by a child, so that the runner's own memory, from which every timed program's
  // peak counts, stays small.
  if (!InChild([&] { return Generate(folder + "/data.acc", megabytes << 20); })) {
    std::fprintf(stderr, "fennick_bench: cannot write %s/data.acc\n", folder.c_str());
    return 1;
  }
  const std::string load_before = LoadAverage();
  // Each timed run writes a fresh file and starts with no dirty pages left by the others.
  auto timed = [&](const std::vector<std::string>& args, const char* output) {
    std::filesystem::remove(folder + "/" + output);
    sync();
    return RunTimed(args, folder);
  };
  auto copy = [&] { return timed({"cp", "data.acc", "copy.acc"}, "copy.acc"); };
  auto convert = [&] { return timed({fennick}, "data.a34"); };
  copy();
  std::vector<double> wall_ratios, cpu_ratios, cp_seconds, fennick_seconds;
  long cp_peak = 0, fennick_peak = 0;
  for (int round = 0; round < rounds; ++round) {
    TimedRun c{}, f{};
    if (round % 2 == 0) {
      c = copy();
      f = convert();
    } else {
      f = convert();
      c = copy();
    }
    wall_ratios.push_back(f.seconds / c.seconds);
    cpu_ratios.push_back(f.cpuSeconds / c.cpuSeconds);
    cp_seconds.push_back(c.seconds);
    fennick_seconds.push_back(f.seconds);
    cp_peak = std::max(cp_peak, c.peakKilobytes);
    fennick_peak = std::max(fennick_peak, f.peakKilobytes);
  }
  const long floor = RunTimed({"true"}, folder).peakKilobytes;
  std::filesystem::remove_all(folder);
  std::printf("data.acc %llu MiB, %d rounds, load %s before, %s after\n", static_cast<unsigned long long>(megabytes),
              rounds, load_before.c_str(), LoadAverage().c_str());
  std::printf("  cp      %.3f s median, peak %.1f MiB\n", Median(cp_seconds), cp_peak / 1024.0);
  std::printf("  fennick %.3f s median, peak %.1f MiB\n", Median(fennick_seconds), fennick_peak / 1024.0);
  std::printf("  (true   peak %.1f MiB)\n", floor / 1024.0);
  auto ratios = [](const char* what, const std::vector<double>& values) {
    std::printf("  fennick's %s time over cp's: median %.2f [%.2f-%.2f]\n", what, Median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
  };
  ratios("wall", wall_ratios);
  ratios("CPU", cpu_ratios);
  std::printf("  target: wall at most 1.30\n");
  return 0;
}
