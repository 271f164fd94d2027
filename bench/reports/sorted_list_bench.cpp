// Sorted lists as report bodies build them: n record lists (key text, disk address) put one
// by one into a sorted list with ListInsertSorted, for n = 10^3, 10^4 and 10^5, against
// std::stable_sort of the same records by the same keys. The keys are a product group and a
// product code, with many repeats, as a product listing sorts them.
//   sorted_list_bench [ROUNDS]   (default 7)
// Each round times both, alternating which goes first, and gives the ratio of the sorted
// list's time to the sort's. Prints per size the median time per insert of each, the median
// and range of the ratios, and the peak memory each adds. The time per insert may grow only
// as the index deepens (log n) and outgrows the cache, as the sort's does; a walk along the
// list would make it grow with n.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/timedrun.h"
#include "reports/runtime/lists.h"

namespace {

struct Record {
  std::string key;
  int32_t address;
};

std::vector<Record> MakeRecords(int32_t n) {
  std::mt19937 random(n);
  std::vector<Record> records;
  char key[32];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(key, sizeof key, "GRP%03u      P%05u", static_cast<unsigned>(random() % 100),
                  static_cast<unsigned>(random() % static_cast<unsigned>(n / 4 + 1)));
    records.push_back({key, i * 64});
  }
  return records;
}

// Record lists for the records, made before the clock starts.
std::vector<ReportList*> MakeElements(const std::vector<Record>& records) {
  std::vector<ReportList*> elements;
  for (const Record& r : records) elements.push_back(MakePairList(AddressToReal(r.key.c_str()), r.address));
  return elements;
}

void FreeList(ReportList* list) {
  while (list != nullptr) {
    ReportList* next = list->link;
    FreeMem(list);
    list = next;
  }
}

bool ListIsInOrder(ReportList* list, int32_t n) {
  const char* previous = "";
  int32_t count = 0;
  for (; list != nullptr; list = list->link, ++count) {
    const char* key = RealToAddress<const char>(RtListGet(RealToAddress<ReportList>(list->value), 0));
    if (RtStrCmp(previous, key) > 0) return false;
    previous = key;
  }
  return count == n;
}

// Processor time: the machine is shared, and time spent waiting for it is no one's cost.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double TimeInserts(const std::vector<ReportList*>& elements) {
  double start = CpuSeconds();
  ReportList* list = nullptr;
  int32_t count = 0;
  for (ReportList* element : elements) list = ListInsertSorted(list, element, count++);
  double seconds = CpuSeconds() - start;
  if (!ListIsInOrder(list, count)) {
    std::fprintf(stderr, "sorted_list_bench: the list is out of order\n");
    std::exit(1);
  }
  FreeList(list);
  return seconds;
}

double TimeStableSort(const std::vector<Record>& records) {
  std::vector<Record> sorted = records;
  double start = CpuSeconds();
  std::stable_sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
  return CpuSeconds() - start;
}

// The peak resident memory of this process so far, in KiB.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Run as "--peak inserts|sort N": does the work once in a fresh process and prints the peak
// memory it adds to the records that both start from, in KiB.
int PrintPeak(const std::string& work, int32_t n) {
  std::vector<Record> records = MakeRecords(n);
  std::vector<ReportList*> elements = MakeElements(records);
  long before = PeakKilobytes();
  if (work == "inserts") TimeInserts(elements);
  else TimeStableSort(records);
  std::printf("%ld\n", PeakKilobytes() - before);
  return 0;
}

double PeakMebibytes(const char* work, int32_t n) {
  std::string command =
      std::filesystem::read_symlink("/proc/self/exe").string() + " --peak " + work + " " + std::to_string(n);
  FILE* child = popen(command.c_str(), "r");
  long kilobytes = -1024;
  if (child == nullptr || std::fscanf(child, "%ld", &kilobytes) != 1) kilobytes = -1024;
  if (child != nullptr) pclose(child);
  return kilobytes / 1024.0;
}

void Measure(int32_t n, int32_t rounds) {
  std::vector<Record> records = MakeRecords(n);
  std::vector<ReportList*> elements = MakeElements(records);
  std::vector<double> inserts, sorts, ratios;
  for (int32_t round = 0; round < rounds; ++round) {
    double insert, sort;
    if (round % 2 == 0) {
      insert = TimeInserts(elements);
      sort = TimeStableSort(records);
    } else {
      sort = TimeStableSort(records);
      insert = TimeInserts(elements);
    }
    inserts.push_back(insert);
    sorts.push_back(sort);
    ratios.push_back(insert / sort);
  }
  std::printf("  n = %d\n", n);
  std::printf("    ListInsertSorted %.1f ns CPU an insert (median)\n", Median(inserts) * 1e9 / n);
  std::printf("    std::stable_sort %.1f ns CPU a record (median)\n", Median(sorts) * 1e9 / n);
  std::printf("    ratio            median %.2f [%.2f-%.2f]\n", Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("    peak added       ListInsertSorted %.1f MiB, std::stable_sort %.1f MiB\n",
              PeakMebibytes("inserts", n), PeakMebibytes("sort", n));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak") return PrintPeak(argv[2], std::atoi(argv[3]));
  int32_t rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1) rounds = 1;
  std::printf("sorted_list_bench: %d rounds, load %s\n", rounds, LoadAverage().c_str());
  for (int32_t n : {1000, 10000, 100000}) Measure(n, rounds);
  std::printf("load after: %s\n", LoadAverage().c_str());
  return 0;
}
