// The process's command line, environment, id and start-up information, and the two window
// fields by which a script takes its window out of the message traffic (suspend) or hears of
// its activation (activate). The environment is the process layer's table: children started
// afterwards see the changes.
#include "zov/builtins/process_state.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/twids.h"

namespace {

// A longer value reads as unset, as a 256-byte buffer would leave it.
constexpr size_t kLongestVariableValue = 255;

}  // namespace

RV CommandNode(Operand*, Operand*) { return MakeString(KeptCommandLine()); }

RV EnvVarNode(Operand* operand, Operand*) {
  std::string name = StringArgument(operand, "envvar expects a string");
  std::optional<std::string> value = platform::GetEnvironmentVariable(name);
  return MakeString(value && value->size() <= kLongestVariableValue ? value->c_str() : "");
}

// (name, value): an empty value removes the variable.
RV SetEnvVarNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV || AsTuple(value)->order < 2) ArgumentError(operand, "setenvvar expects a tuple");
  std::vector<RV> args = TupleElements(value);
  if (args[0]->type != STRING_RV) ArgumentError(operand, "first element not a string");
  if (args[1]->type != STRING_RV) ArgumentError(operand, "second element not a string");
  std::string text = StringOf(args[1]);
  std::optional<std::string_view> set = text;
  if (text.empty()) set.reset();
  platform::SetEnvironmentVariable(StringOf(args[0]), set);
  return UnitValue;
}

RV SleepNode(Operand* operand, Operand*) {
  RV ms = EvalOperand(operand);
  if (ms->type != REF_RV) ArgumentError(operand, "sleep requires ref rv");
  platform::Sleep(static_cast<uint32_t>(IntegerOf(ms)));
  return UnitValue;
}

RV ProcessIdNode(Operand*, Operand*) { return MakeInteger(platform::ProcessId()); }

RV LastPidNode(Operand*, Operand*) { return MakeInteger(DrawingWindow()->last_process_id); }

// The position and size this process was started with, in twids (0 where none was given).
RV StartupNode(Operand*, Operand*) {
  OWindow* w = DrawingWindow();
  platform::StartupInfo info = platform::GetStartupInfo();
  RV tuple = Protect(MakeTuple());
  for (int32_t pixels : {info.x, info.y, info.width, info.height})
    AppendValue(tuple, MakeInteger(PixelsToTwidsX(w, pixels)));
  return Unprotect1(tuple);
}

RV SuspendNode(Operand* operand, Operand*) {
  DrawingWindow()->suspended = Argument<REF_RV>(operand, "suspend");
  return UnitValue;
}

RV ActivateNode(Operand* operand, Operand*) {
  DrawingWindow()->activate_command = Argument<REF_RV>(operand, "activate");
  return UnitValue;
}
