// Compiling a generated script of 20,000 lines that names 5,000 distinct variables, with
// the names in sorted order (the worst case for a tree kept in insertion order) and in
// shuffled order. Each iteration uses names never seen before, so every one is inserted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zov/core/compile.h"

namespace {

constexpr int kLines = 20000;
constexpr int kNames = 5000;

std::string WriteScript(int generation, bool sorted) {
  std::vector<std::string> names;
  char name[48];
  for (int i = 0; i < kNames; ++i) {
    snprintf(name, sizeof name, "g%05d_value%05d", generation, i);
    names.emplace_back(name);
  }
  if (!sorted) std::shuffle(names.begin(), names.end(), std::mt19937(generation));
  std::string path = std::filesystem::temp_directory_path() /
                     ("zov_compile_bench_" + std::to_string(getpid()) + ".zov");
  std::ofstream script(path);
  for (int line = 0; line < kLines; ++line) {
    const std::string& target = names[line % kNames];
    const std::string& source = names[(line * 7 + 3) % kNames];
    script << target << " := " << source << " + " << line << ";\n";
  }
  script << names[0] << "\n";
  return path;
}

void CompileLargeScript(benchmark::State& state, bool sorted) {
  static int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = WriteScript(++generation, sorted);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompileScript(path.c_str()));
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}

void BM_CompileSortedNames(benchmark::State& state) { CompileLargeScript(state, true); }
void BM_CompileShuffledNames(benchmark::State& state) { CompileLargeScript(state, false); }

BENCHMARK(BM_CompileSortedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileShuffledNames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
