// Compaction of a 100 MB BINStore killed with SIGKILL at random moments, ten times: after
// each kill the store is reopened and every record must read back intact. Prints how long
// one compaction takes and each run's outcome; exits 1 on the first damaged record.
//   stores_compaction_crash [folder] [megabytes]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "zov/stores/binstore.h"
#include "zov/stores/storeerror.h"

namespace {

// The bytes of record i: its length and contents follow from i alone.
std::string RecordBytes(int64_t i) {
  std::mt19937 random(static_cast<uint32_t>(i));
  std::string bytes(24 + random() % 4000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

bool CheckStore(const std::string& folder, int64_t records) {
  BinStore store(folder);
  for (int64_t i = 1; i <= records; ++i) {
    std::optional<std::string> got = store.Get(i);
    bool deleted = i % 3 == 0;
    if (deleted ? got.has_value() : got != RecordBytes(i)) {
      fprintf(stderr, "record %lld damaged\n", static_cast<long long>(i));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  int64_t megabytes = argc > 2 ? atoll(argv[2]) : 100;
  std::string folder = base + "/compaction_crash_store";
  std::filesystem::remove_all(folder);
  try {
    int64_t records = 0;
    {
      BinStore store(folder);
      int64_t bytes = 0;
      while (bytes < megabytes << 20) {
        std::string record = RecordBytes(++records);
        bytes += static_cast<int64_t>(record.size());
        store.Put(record);
      }
      for (int64_t i = 3; i <= records; i += 3) store.Delete(i);
    }
    auto start = std::chrono::steady_clock::now();
    { BinStore(folder).Compress(); }
    auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    printf("%lld records, one compaction %lld ms\n", static_cast<long long>(records),
           static_cast<long long>(once.count() / 1000));
    std::mt19937 random(99);
    std::uniform_int_distribution<int64_t> delay(0, 2 * once.count());
    for (int run = 1; run <= 10; ++run) {
      pid_t child = fork();
      if (child == 0) {
        BinStore store(folder);
        for (;;) store.Compress();
      }
      int64_t wait_us = delay(random);
      std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      bool intact = CheckStore(folder, records);
      printf("run %d: killed after %lld ms, %s\n", run, static_cast<long long>(wait_us / 1000),
             intact ? "every record intact" : "DAMAGED");
      if (!intact) return 1;
    }
  } catch (const StoreError& error) {
    fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
