// The B* tree and B64 tree files against SQLite (a two-column table with an index on the key,
// synchronous=OFF, one transaction per 1,000 operations), on the same random keys: inserts
// per second, point lookups per second, a full ordered walk, and bytes written per insert.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zov/stores/b64tree.h"
#include "zov/stores/bstartree.h"

namespace {

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "storesbenchXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Random keys of 8 to 16 letters and digits.
const std::vector<std::string>& Keys(size_t count) {
  static std::vector<std::string> keys;
  if (keys.size() != count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> length(8, 16);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> letter(0, 35);
    keys.assign(count, "");
    for (std::string& key : keys) {
      int n = length(random);
      for (int i = 0; i < n; ++i) key += alphabet[letter(random)];
    }
  }
  return keys;
}

// Bytes this process has handed to write calls so far.
int64_t BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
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

template <typename Store>
void Inserts(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    {
      Store store(folder / "store");
      int64_t before = BytesWritten();
      state.ResumeTiming();
      for (size_t i = 0; i < keys.size(); ++i) store.Insert(keys[i], static_cast<int64_t>(i + 1));
      store.Commit();
      state.PauseTiming();
      written = BytesWritten() - before;
    }
    state.ResumeTiming();
  }
  state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/insert"] = static_cast<double>(written) / static_cast<double>(keys.size());
}

template <typename Store>
void Lookups(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  Folder folder;
  Store store(folder / "store");
  for (size_t i = 0; i < keys.size(); ++i) store.Insert(keys[i], static_cast<int64_t>(i + 1));
  store.Commit();
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  const size_t lookups = 100000;
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < lookups; ++i) sum += store.Find(keys[pick(random)]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Store>
void OrderedWalk(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)));
  Folder folder;
  Store store(folder / "store");
  for (size_t i = 0; i < keys.size(); ++i) store.Insert(keys[i], static_cast<int64_t>(i + 1));
  store.Commit();
  for (auto _ : state) benchmark::DoNotOptimize(store.WalkAll());
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsIterationInvariantRate);
}

#define STORES_BENCH(function, store) \
  BENCHMARK_TEMPLATE(function, store)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)

STORES_BENCH(Inserts, BStar);
STORES_BENCH(Inserts, B64);
STORES_BENCH(Inserts, Sqlite);
STORES_BENCH(Lookups, BStar);
STORES_BENCH(Lookups, B64);
STORES_BENCH(Lookups, Sqlite);
STORES_BENCH(OrderedWalk, BStar);
STORES_BENCH(OrderedWalk, B64);
STORES_BENCH(OrderedWalk, Sqlite);

}  // namespace

BENCHMARK_MAIN();
