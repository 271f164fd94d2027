// The B* tree and B64 tree files against SQLite on the same random keys (8 to 16 letters and
// digits): inserts, point lookups and a full ordered walk. SQLite holds a two-column table
// with an index on the key, synchronous=OFF, one transaction per 1,000 operations, the way
// its users keep such an index. Each round runs the three stores one after another, each in
// a process of its own and the order turning each round; each round gives every tree a ratio
// of its time per operation to SQLite's. Prints, per key count, the median and range of the
// ratios over the rounds, and per store its rates, the bytes per insert it handed to write
// calls, and the peak memory the store added. The trees change their nodes in place through
// a shared mapping, so for them the bench also samples single inserts after the timed part
// and prints how many bytes of the file one insert changed; SQLite writes its changes at
// each commit, through write calls. The machine's load average is printed with every
// figure, since other work on a shared machine moves them.
//   stores_bench [ROUNDS [KEY_COUNT...]]   (default 3 rounds, 100000 and 1000000 keys)
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/timedrun.h"
#include "zov/stores/b64tree.h"
#include "zov/stores/bstartree.h"

namespace {

constexpr size_t kLookups = 100000;

std::vector<std::string> Keys(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(8, 16);
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> letter(0, 35);
  std::vector<std::string> keys(count);
  for (std::string& key : keys) {
    int n = length(random);
    for (int i = 0; i < n; ++i) key += alphabet[letter(random)];
  }
  return keys;
}

// A number from /proc/self: wchar in io, VmRSS or VmHWM (KiB) in status.
int64_t ProcNumber(const char* file, const std::string& name) {
  std::ifstream in(std::string("/proc/self/") + file);
  std::string word;
  int64_t value = 0;
  while (in >> word) {
    if (word == name && in >> value) return value;
  }
  return 0;
}

struct BStar {
  explicit BStar(const std::string& path) : tree(path) {}
  void Insert(const std::string& key, int64_t value) { tree.Add(key, static_cast<int32_t>(value)); }
  int64_t Find(const std::string& key) {
    int64_t found = 0;
    tree.WalkForward(key, key, [&](std::string_view, int32_t value) { return found = value, false; });
    return found;
  }
  int64_t WalkAll() {
    int64_t count = 0;
    tree.WalkForward("0", "zzzzzzzzzzzzzzzzz", [&](std::string_view, int32_t) { return ++count, true; });
    return count;
  }
  void Commit() {}
  BStarTree tree;
};

struct B64 {
  explicit B64(const std::string& path) : tree(path) {}
  void Insert(const std::string& key, int64_t value) { tree.Add(key, value); }
  int64_t Find(const std::string& key) {
    int64_t found = 0;
    tree.WalkForward(key, key, [&](std::string_view, int64_t value) { return found = value, false; });
    return found;
  }
  int64_t WalkAll() {
    int64_t count = 0;
    tree.WalkForward("", "zzzzzzzzzzzzzzzzz", [&](std::string_view, int64_t) { return ++count, true; });
    return count;
  }
  void Commit() {}
  B64Tree tree;
};

struct Sqlite {
  explicit Sqlite(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; CREATE TABLE t (k TEXT, v INTEGER); CREATE INDEX tk ON t (k);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ? LIMIT 1", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &walk, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  }
  ~Sqlite() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_finalize(find);
    sqlite3_finalize(walk);
    sqlite3_close(db);
  }
  void Insert(const std::string& key, int64_t value) {
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, value);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    Count();
  }
  int64_t Find(const std::string& key) {
    sqlite3_bind_text(find, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int64_t found = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
    sqlite3_reset(find);
    Count();
    return found;
  }
  int64_t WalkAll() {
    int64_t count = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) ++count;
    sqlite3_reset(walk);
    return count;
  }
  // One transaction per 1,000 operations.
  void Count() {
    if (++operations % 1000 == 0) Commit();
  }
  void Commit() { sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* walk = nullptr;
  int64_t operations = 0;
};

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Mean bytes of the file that one insert changed, over a few inserts of new keys.
template <typename Store>
double SampleChanges(Store& store, const std::string& path) {
  constexpr int kSamples = 20;
  const std::vector<std::string> keys = Keys(kSamples, 99);
  double total = 0;
  for (const std::string& key : keys) {
    std::string before = WholeFile(path);
    store.Insert(key, 1);
    std::string after = WholeFile(path);
    before.resize(after.size(), '\0');
    for (size_t i = 0; i < after.size(); ++i) total += before[i] != after[i];
  }
  return total / kSamples;
}

struct Run {
  double insert_seconds = 0;
  double lookup_seconds = 0;
  double walk_seconds = 0;
  double bytes_per_insert = 0;  // handed to write calls
  double changed_per_insert = 0;  // sampled bytes of the file one insert changed; trees only
  double peak_mib = 0;  // memory the store added to the process at its peak
  bool ok = false;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Store>
Run Measure(const std::vector<std::string>& keys, const std::string& path) {
  Run run;
  const int64_t rss_before = ProcNumber("status", "VmRSS:");
  Store store(path);
  const int64_t written_before = ProcNumber("io", "wchar:");
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < keys.size(); ++i) store.Insert(keys[i], static_cast<int64_t>(i + 1));
  store.Commit();
  run.insert_seconds = Since(start);
  const double n = static_cast<double>(keys.size());
  run.bytes_per_insert = static_cast<double>(ProcNumber("io", "wchar:") - written_before) / n;

  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  int64_t found = 0;
  start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kLookups; ++i) found += store.Find(keys[pick(random)]) != 0;
  store.Commit();
  run.lookup_seconds = Since(start);
  start = std::chrono::steady_clock::now();
  const int64_t walked = store.WalkAll();
  run.walk_seconds = Since(start);
  run.peak_mib = static_cast<double>(ProcNumber("status", "VmHWM:") - rss_before) / 1024.0;
  if constexpr (!std::is_same_v<Store, Sqlite>) run.changed_per_insert = SampleChanges(store, path);
  run.ok = found == static_cast<int64_t>(kLookups) && walked == static_cast<int64_t>(keys.size());
  return run;
}

// Runs one store in a child process of its own, in a fresh folder.
Run InChild(int store, const std::vector<std::string>& keys) {
  std::string pattern = (std::filesystem::temp_directory_path() / "storesbenchXXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  int fds[2];
  if (pipe(fds) != 0) exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string path = folder + "/store";
    Run run = store == 0 ? Measure<BStar>(keys, path) : store == 1 ? Measure<B64>(keys, path) : Measure<Sqlite>(keys, path);
    _exit(write(fds[1], &run, sizeof run) == sizeof run ? 0 : 1);
  }
  close(fds[1]);
  Run run;
  if (read(fds[0], &run, sizeof run) != sizeof run) run.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(folder);
  if (!run.ok) {
    fprintf(stderr, "stores_bench: store %d gave wrong answers\n", store);
    exit(1);
  }
  return run;
}

void PrintRatios(const char* what, const std::vector<double>& ratios) {
  printf("  %-8s %6.3f [%.3f-%.3f]", what, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
         *std::max_element(ratios.begin(), ratios.end()));
}

void Compare(size_t count, int rounds) {
  const std::vector<std::string> keys = Keys(count, 42);
  const char* names[] = {"B* tree", "B64 tree", "SQLite"};
  const std::string load_before = LoadAverage();
  std::vector<Run> runs[3];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 3; ++k) {
      int store = (round + k) % 3;
      runs[store].push_back(InChild(store, keys));
    }
  }
  const double n = static_cast<double>(count);
  printf("\n%zu keys, %d rounds (medians), load %s before, %s after\n", count, rounds,
         load_before.c_str(), LoadAverage().c_str());
  printf("  %-9s %11s %11s %15s %12s %12s %9s\n", "store", "inserts/s", "lookups/s", "walk entries/s",
         "write calls", "changed", "peak");
  printf("  %-9s %11s %11s %15s %12s %12s %9s\n", "", "", "", "", "B/insert", "B/insert", "MiB");
  for (int store = 0; store < 3; ++store) {
    std::vector<double> inserts, lookups, walks, bytes, changed, peaks;
    for (const Run& run : runs[store]) {
      inserts.push_back(n / run.insert_seconds);
      lookups.push_back(static_cast<double>(kLookups) / run.lookup_seconds);
      walks.push_back(n / run.walk_seconds);
      bytes.push_back(run.bytes_per_insert);
      changed.push_back(run.changed_per_insert);
      peaks.push_back(run.peak_mib);
    }
    std::string changed_text = store == 2 ? "-" : std::to_string(static_cast<int64_t>(Median(changed)));
    printf("  %-9s %11.0f %11.0f %15.0f %12.0f %12s %9.1f\n", names[store], Median(inserts), Median(lookups),
           Median(walks), Median(bytes), changed_text.c_str(), *std::max_element(peaks.begin(), peaks.end()));
  }
  printf("  time per operation over SQLite's, median [range]\n");
  for (int tree = 0; tree < 2; ++tree) {
    std::vector<double> inserts, lookups, walks;
    for (int round = 0; round < rounds; ++round) {
      const Run& ours = runs[tree][static_cast<size_t>(round)];
      const Run& theirs = runs[2][static_cast<size_t>(round)];
      inserts.push_back(ours.insert_seconds / theirs.insert_seconds);
      lookups.push_back(ours.lookup_seconds / theirs.lookup_seconds);
      walks.push_back(ours.walk_seconds / theirs.walk_seconds);
    }
    printf("  %-9s", names[tree]);
    PrintRatios("inserts", inserts);
    PrintRatios("lookups", lookups);
    PrintRatios("walk", walks);
    printf("\n");
  }
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 3;
  std::vector<size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(strtoul(argv[i], nullptr, 10));
  if (counts.empty()) counts = {100000, 1000000};
  if (rounds < 1 || std::find(counts.begin(), counts.end(), 0u) != counts.end()) {
    fprintf(stderr, "usage: %s [ROUNDS [KEY_COUNT...]]\n", argv[0]);
    return 2;
  }
  printf("stores_bench: keys of 8 to 16 letters and digits, %zu lookups of present keys, one full walk;\n"
         "SQLite with an index on the key, synchronous=OFF, 1,000 operations per transaction\n",
         kLookups);
  for (size_t count : counts) Compare(count, rounds);
  return 0;
}
