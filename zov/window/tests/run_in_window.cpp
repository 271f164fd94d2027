// Runs a script with its output going to the interpreter's main window, as a run of the
// interpreter does: prints "window HWND" once the window exists, then "never shown" or
// "shown" when the window is gone, and exits 0.
//   run_in_window SCRIPT [FLAGS FLAGS2]   the main window's first and second flag words
#include <cstdio>
#include <cstdlib>

#include "platform/processes/thisprocess.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SetInterpreterThread();
  SetEvaluationStackBase();
  SetRunContext("/nonexistent/", argv[1], argv[1]);
  auto flag_word = [&](int i) { return argc > i ? static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 0)) : 0u; };
  OWindow* w = OpenMainWindow(flag_word(2), flag_word(3), 0);
  RegisterGraphicValuePrinters();
  WindowSink sink;
  SetOutputSink(&sink);
  SetCompiling(true);
  MakeUnitValue();
  ExprNode* root = CompileScript(argv[1]);
  SetCompiling(false);
  std::printf("window %u\n", w->hwnd);
  std::fflush(stdout);
  if (root) PrintValue(EvalNode(root));
  bool never_shown = w->flags & kWfHiddenUntilOutput;
  FinishMainWindow(w);
  std::printf("%s\n", never_shown ? "never shown" : "shown");
  std::fflush(stdout);
  platform::ExitProcess(0);
}
