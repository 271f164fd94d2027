// Display lists of 10^3, 10^4 and 10^5 text items: adding and a full repaint must cost the
// same per item at every size.
#include <benchmark/benchmark.h>

#include "platform/gdi/window_surface.h"
#include "zov/window/display_list.h"
#include "zov/window/paint.h"

namespace {

std::unique_ptr<OWindow> BenchWindow() {
  auto w = NewOWindowRecord();
  w->surface = std::make_unique<platform::WindowSurface>(platform::MakeHeadlessScreen(), 800, 1100, 0xFFFFFF);
  ReleaseDisplayLock(w.get());
  return w;
}

// Items per second and, inverted, the time per item: both must stay flat as the list grows.
void CountItems(benchmark::State& state) {
  const int64_t items = state.iterations() * state.range(0);
  state.SetItemsProcessed(items);
  state.counters["time_per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Items go down the page in rows, 40 to a row, so every page cell fills up.
void AddItems(OWindow* w, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    w->current_x = static_cast<int32_t>(i % 40) * 240;
    w->current_y = static_cast<int32_t>(i / 40) * 150;
    AddTextItem(w, "Item");
  }
}

void BM_AddTextItems(benchmark::State& state) {
  for (auto _ : state) {
    auto w = BenchWindow();
    AddItems(w.get(), state.range(0));
    w->pending_paint = {};
  }
  CountItems(state);
}

void BM_RepaintAllPages(benchmark::State& state) {
  auto w = BenchWindow();
  AddItems(w.get(), state.range(0));
  int32_t bottom = TwidsToPixelsY(w.get(), w->extent_bottom);
  for (auto _ : state) {
    // Scroll through the whole list a window-full at a time, painting each.
    for (w->scroll_y = 0; w->scroll_y < bottom; w->scroll_y += 1100) PaintWindow(w.get(), {0, 0, 800, 1100}, true);
  }
  CountItems(state);
}

}  // namespace

BENCHMARK(BM_AddTextItems)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAllPages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
