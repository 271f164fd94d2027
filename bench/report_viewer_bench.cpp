// The report viewer with 10^3, 10^4 and 10^5 printed lines: adding them, painting every
// page a window-full at a time and saving them as text must cost the same per line at
// every size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "reports/runtime/windowviewer.h"

namespace {

constexpr int32_t kWindowWidth = 800;
constexpr int32_t kWindowHeight = 1100;

// Lines per second and, inverted, the time per line: both must stay flat as the report grows.
void CountLines(benchmark::State& state) {
  const int64_t lines = state.iterations() * state.range(0);
  state.SetItemsProcessed(lines);
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Lines as a report prints them: a text and CR LF, with a form feed every 60.
void PrintLines(WindowViewer& viewer, int64_t count) {
  for (int64_t i = 1; i <= count; ++i) {
    for (char c : "Account " + std::to_string(i) + "   1,234.56   Sundry debtors") viewer.Char(static_cast<uint8_t>(c));
    viewer.Char('\r');
    viewer.Char('\n');
    if (i % 60 == 0) viewer.Char('\f');
  }
  viewer.EndRun();
}

std::unique_ptr<WindowViewer> PrintedViewer(int64_t lines) {
  auto viewer = std::make_unique<WindowViewer>();
  PrintLines(*viewer, lines);
  return viewer;
}

void BM_AddLines(benchmark::State& state) {
  for (auto _ : state) PrintedViewer(state.range(0));
  CountLines(state);
}

void BM_PaintAllPages(benchmark::State& state) {
  auto viewer = PrintedViewer(state.range(0));
  platform::Bitmap window(kWindowWidth, kWindowHeight, 0xFFFFFF);
  platform::DeviceContext dc(window);
  const int32_t bottom = TwidsToPixels(viewer->store().Lowest(), kScreenDpi);
  for (auto _ : state) {
    for (int32_t top = 0; top < bottom; top += kWindowHeight) {
      dc.FillRect({0, 0, kWindowWidth, kWindowHeight}, {platform::kBsSolid, 0xFFFFFF, 0});
      ViewerDevice device{dc, kScreenDpi, kScreenDpi, 0, top};
      viewer->PaintViewer(device, PixelsToTwids(top, kScreenDpi), PixelsToTwids(top + kWindowHeight, kScreenDpi));
    }
  }
  CountLines(state);
}

void BM_SaveAsText(benchmark::State& state) {
  auto viewer = PrintedViewer(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("report-viewer-bench-" + std::to_string(getpid()) + ".txt")).string();
  for (auto _ : state) SaveViewerText(viewer->store(), path);
  std::filesystem::remove(path);
  CountLines(state);
}

}  // namespace

BENCHMARK(BM_AddLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAllPages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
