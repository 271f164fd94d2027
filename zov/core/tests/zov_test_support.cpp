// Global test environment: the heap leaves compile mode, the unit value exists, and
// run-time errors log into a private folder instead of the user's.
#include "zov/core/tests/zov_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"

namespace {

// Sets up the process for the core's tests and runs script text through compiling and evaluation.
// The environment registers itself during static initialisation, and its SetUp fills in this
// folder, which is empty until then. Scripts are written to the folder, and failures are read back
// from the error log file.
std::string folder;

class ZovEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/zovtestXXXXXX";
    folder = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    SetRunContext("/nonexistent/", "zov test.zov", "zov test.zov");
    // Made before compile mode ends, so the unit value is a permanent block.
    MakeUnitValue();
    SetCompiling(false);
  }
};

// GoogleTest owns the environment; the variable exists so that registration runs at start-up.
const auto* registered = ::testing::AddGlobalTestEnvironment(new ZovEnvironment);

}  // namespace

const std::string& TestAppDataFolder() { return folder; }

std::string ReadErrorLog() {
  std::ifstream in(std::string(LocalAppDataFolder()) + "/ZovErrorLog.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

RV RunScript(const std::string& source) {
  std::string path = TestAppDataFolder() + "/script" + std::to_string(getpid()) + ".zov";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // CompileScript opens it.
  std::ofstream(path) << source;
  SetCompiling(true);
  ExprNode* root = CompileScript(path.c_str());
  SetCompiling(false);
  return EvalNode(root);
}

std::string DescribeValue(RV v) {
  if (v->type == REF_RV) return std::to_string(IntegerOf(v));
  if (v->type == STRING_RV) return "\"" + std::string(StringText(v), StringLength(v)) + "\"";
  if (v->type != TUPLE_RV) return "?";
  std::string out = "(";
  // Nested tuples recurse: a tuple of 1 and a tuple of 2 gives (1, (2)).
  for (int32_t i = 0; i < AsTuple(v)->order; ++i) out += (i ? ", " : "") + DescribeValue(ItemValue(v, i));
  return out + ")";
}

std::string ErrorLogOfFailingScript(const std::string& source) {
  // The script fails in a child process, so its log reaches this one only through the file.
  EXPECT_EXIT(RunScript(source), ::testing::ExitedWithCode(1), "");
  return ReadErrorLog();
}
