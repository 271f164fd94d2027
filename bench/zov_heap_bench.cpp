// The value heap's collector over live data shaped like the interpreter's benchmark
// programs: a binary tree of 2-tuples with integer leaves, and one long tuple of
// integers, each with garbage between its blocks as evaluation leaves it. Each iteration is one full collection (every live block marked, every chunk
// swept), the cost that a growing heap pays again at each of its collections.
#include <benchmark/benchmark.h>

#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"

namespace {

void StartHeap() {
  static bool started = false;
  if (started) return;
  SetInterpreterThread();
  SetRunContext("/nonexistent/", "zov heap_bench", "zov heap_bench");
  MakeUnitValue();
  SetCompiling(false);
  started = true;
}

// Built bottom-up as the trees program builds it: both subtrees, then the pair, with
// the garbage of a call (a binding's Lv and an integer) left between the live blocks.
RV MakeTree(int32_t depth) {
  MakeLv(MakeInteger(depth));
  if (depth == 0) {
    RV leaf = Protect(MakeTuple());
    AppendValue(leaf, MakeInteger(0));
    AppendValue(leaf, MakeInteger(0));
    return Unprotect1(leaf);
  }
  RV left = Protect(MakeTree(depth - 1));
  RV right = Protect(MakeTree(depth - 1));
  RV pair = Protect(MakeTuple());
  AppendValue(pair, left);
  AppendValue(pair, right);
  return Unprotect3(pair);
}

RV MakeLongTuple(int32_t count) {
  RV tuple = Protect(MakeTuple());
  for (int32_t i = 0; i < count; i++) {
    MakeInteger(i);
    AppendValue(tuple, MakeInteger(i));
  }
  return Unprotect1(tuple);
}

void Collect(benchmark::State& state, RV live) {
  Protect(live);
  for (auto _ : state) GarbageCollect();
  state.counters["live MB"] = static_cast<double>(GetHeapStatistics().allocBytes) / 1e6;
  Pop();
  GarbageCollect();
}

void BM_CollectBinaryTree(benchmark::State& state) {
  StartHeap();
  Collect(state, MakeTree(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_CollectBinaryTree)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond);

void BM_CollectLongTuple(benchmark::State& state) {
  StartHeap();
  Collect(state, MakeLongTuple(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_CollectLongTuple)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
