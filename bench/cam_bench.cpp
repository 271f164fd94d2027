// The cam ordered map fed keys in ascending order, the case an unbalanced tree turns into
// a list: a script inserts 100,000 integer keys (or zero-padded string keys) one after
// another, then walks the map with cammap and counts entries met out of order. The tree
// alone is measured too, without the interpreter around it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zov/core/camtree.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"

namespace {

constexpr int32_t kEntries = 100000;

// Each script answers 0 when the walk met every entry, each after the one before it.
const char* const kIntegerScript =
    "let c = cam () and previous = -1 and wrong = 0 in valof (\n"
    "  for i = 0 to 99999 in cam (c, i, i * 2);\n"
    "  cammap (c, (fn (k, d) . valof (if k <= previous || d <> k * 2 do wrong := wrong + 1; previous := k; res 0)));\n"
    "  res wrong + (previous - 99999))\n";

const char* const kStringScript =
    "let c = cam () and previous = \"\" and count = 0 and wrong = 0 in valof (\n"
    "  for i = 100000 to 199999 in cam (c, \"k\" . i, i);\n"
    "  cammap (c, (fn (k, d) . valof (if k <= previous do wrong := wrong + 1; previous := k; count := count + 1; res 0)));\n"
    "  res wrong + (count - 100000))\n";

// The interpreter's start-up as far as these runs need it; the heap is left in run mode.
void StartInterpreter() {
  static bool started = false;
  if (started) return;
  SetInterpreterThread();
  SetEvaluationStackBase();
  SetRunContext("/nonexistent/", "zov cam_bench", "zov cam_bench");
  MakeUnitValue();
  SetCompiling(false);
  started = true;
}

ExprNode* Compile(const char* text) {
  StartInterpreter();
  std::string path = std::filesystem::temp_directory_path() / ("cam_bench_" + std::to_string(getpid()) + ".zov");
  std::ofstream(path) << text;
  SetCompiling(true);
  ExprNode* root = CompileScript(path.c_str());
  SetCompiling(false);
  std::filesystem::remove(path);
  return root;
}

void RunScript(benchmark::State& state, const char* text) {
  ExprNode* root = Compile(text);
  for (auto _ : state) {
    RV wrong = EvalNode(root);
    if (wrong->type != REF_RV || IntegerOf(wrong) != 0) state.SkipWithError("the walk was not in key order");
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ScriptAscendingIntegerKeys(benchmark::State& state) { RunScript(state, kIntegerScript); }
void BM_ScriptAscendingStringKeys(benchmark::State& state) { RunScript(state, kStringScript); }

void BM_TreeAscendingInsertsAndWalk(benchmark::State& state) {
  StartInterpreter();
  for (auto _ : state) {
    RV cam = Protect(MakeCam());
    for (int32_t key = 0; key < kEntries; key++) {
      RV value = Protect(MakeInteger(key));
      CamInsert(cam, value, value);
      Pop();
    }
    int32_t expected = 0;
    for (CamNode* node = CamSmallest(cam); node; node = CamAfter(cam, node->key), expected++)
      if (IntegerOf(node->key) != expected) state.SkipWithError("the walk was not in key order");
    if (expected != kEntries) state.SkipWithError("the walk missed entries");
    Pop();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_TreeAscendingInsertsAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAscendingIntegerKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAscendingStringKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
