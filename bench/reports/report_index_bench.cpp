// Times BtreeScan of every key of an index of a million keys (default), through the node
// cache and the report's routine for each entry, against the physical limit: reading the
// same btree.acc straight through in 8,192-byte blocks, the size of one node, from the page
// cache. Each scan starts from an empty node cache. Rounds alternate which goes first, after
// one warm-up of each; each round gives the ratio of the scan's time to the plain read's.
//   report_index_bench [KEYS [ROUNDS]]   (default 1000000 keys, 9 rounds)
// Prints the median and range of the ratios, the median times, the peak memory of the
// runner and the load average before and after; the target is a ratio of at most 3.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/timedrun.h"
#include "common/dbfiles/database.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/indexfile.h"

namespace {

// An index of the keys "HJ0109" and 10 random digits, in random order, each pointing at an
// address of its own (the walk never reads the records).
bool Generate(const std::string& folder, long keys) {
  if (!CreateDatabase(folder, dbfiles::Variant::Acc)) return false;
  Database db;
  if (!OpenDatabase(db, folder).empty()) return false;
  std::mt19937_64 random(57);
  for (long i = 0; i < keys; ++i) {
    uint8_t key[dbfiles::kKeySize + 1];
    std::snprintf(reinterpret_cast<char*>(key), sizeof key, "HJ0109%010llu%-40s",
                  static_cast<unsigned long long>(random() % 10000000000ull), "");
    BtreeInsert(db, key, 1024 + static_cast<uint32_t>(i) * 60);
  }
  CloseDatabase(db);
  return true;
}

long visited = 0;

int32_t Count(uint8_t*, uint32_t, int32_t, uint32_t) {
  ++visited;
  return 0;
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Scan() {
  BtreeInit();
  visited = 0;
  const std::string from(1, '\x80');
  const std::string to(dbfiles::kKeySize, '\x7f');
  BtreeScan(from.c_str(), to.c_str(), Count);
}

// Reads the file through in node-sized blocks; answers the bytes read.
long ReadThrough(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> block(dbfiles::kNodeSize);
  long total = 0;
  for (ssize_t n; (n = pread(fd, block.data(), block.size(), total)) > 0;) total += n;
  close(fd);
  return total;
}

long PeakKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string word;
  long value = 0;
  while (in >> word) {
    if (word == "VmHWM:" && in >> value) return value;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long keys = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (keys < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [KEYS [ROUNDS]]\n", argv[0]);
    return 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "reportindexXXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  if (!InChild([&] { return Generate(folder, keys); })) {
    std::fprintf(stderr, "report_index_bench: cannot make the index in %s\n", folder.c_str());
    return 1;
  }
  std::filesystem::current_path(folder);
  RtOpenDb();
  const std::string load_before = LoadAverage();
  const std::string index = folder + "/btree.acc";
  long bytes = ReadThrough(index);
  Scan();
  std::vector<double> ratios, scan_seconds, read_seconds;
  for (int round = 0; round < rounds; ++round) {
    double scan = 0, read = 0;
    if (round % 2 == 0) {
      scan = Seconds(Scan);
      read = Seconds([&] { bytes = ReadThrough(index); });
    } else {
      read = Seconds([&] { bytes = ReadThrough(index); });
      scan = Seconds(Scan);
    }
    ratios.push_back(scan / read);
    scan_seconds.push_back(scan);
    read_seconds.push_back(read);
  }
  RtCloseDb();
  std::filesystem::remove_all(folder);
  std::printf("%ld keys visited of %ld, btree.acc %.1f MiB, %d rounds, load %s before, %s after\n", visited, keys,
              bytes / 1048576.0, rounds, load_before.c_str(), LoadAverage().c_str());
  std::printf("  BtreeScan      %.4f s median\n", Median(scan_seconds));
  std::printf("  read through   %.4f s median (8 KiB blocks from the page cache)\n", Median(read_seconds));
  std::printf("  BtreeScan over the read: median %.2f [%.2f-%.2f]; target at most 3.00\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  peak memory of the runner %.1f MiB\n", PeakKilobytes() / 1024.0);
  return 0;
}
