// The zov program: compiles the script named on the command line, evaluates it and
// prints its value.
//   zov [-o OUTPUTFILE] SCRIPT [ARGUMENTS...]
// Standard output receives the printed values unless -o names a file. Setting the
// environment variable ZOV_COLLECT_EVERY_ALLOCATION to 1 collects garbage before every
// allocation (for testing the collector's roots).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/failure.h"
#include "platform/processes/thisprocess.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/core/symbols.h"
#include "zov/core/value.h"

namespace {

constexpr size_t kKeptCommandLineLength = 1023;

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string folder(path, static_cast<size_t>(n));
  return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  SetInterpreterThread();
  SetEvaluationStackBase();
  int first = 1;
  const char* outputName = nullptr;
  if (argc > 2 && strcmp(argv[1], "-o") == 0) {
    outputName = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: zov [-o OUTPUTFILE] SCRIPT [ARGUMENTS...]\n");
    return 1;
  }
  std::string folder = ProgramFolder();
  std::string commandLine = platform::GetCommandLine();
  std::string kept = commandLine.substr(0, kKeptCommandLineLength);
  SetRunContext(folder.c_str(), commandLine.c_str(), kept.c_str());

  FILE* outputFile = stdout;
  if (outputName && !(outputFile = fopen(outputName, "wb"))) {
    fprintf(stderr, "zov: cannot create %s: %s\n", outputName, strerror(errno));
    return 1;
  }
  StreamSink sink(outputFile, outputName != nullptr);
  SetOutputSink(&sink);

  SetCompiling(true);
  MakeUnitValue();
  ExprNode* root = CompileScript(argv[first]);
  SetCompiling(false);
  const char* stress = getenv("ZOV_COLLECT_EVERY_ALLOCATION");
  SetCollectOnEveryAllocation(stress && strcmp(stress, "1") == 0);
  BindNames(FindSymbol("StackDump", true), MakeLv(MakeStackDumpPrimitive()));

  if (root) PrintValue(EvalNode(root));
  DumpStack();
  FlushOutput();
  if (outputName) fclose(outputFile);
  platform::ExitProcess(0);
}
