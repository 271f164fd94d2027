// Programs and documents started for a script. A command text names a program when its
// program path is one the process layer would start; any other text is a document, which the
// desktop's handler opens.
#include "zov/builtins/processes.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/processes/shell_open.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/twids.h"

namespace {

constexpr int32_t kLargestShowCommand = 11;
constexpr size_t kProgramPathLength = 259;
constexpr int32_t kShellSuccessAbove = 32;
// run's tuple: command, folder, wait, then show, x, y, width and height.
constexpr size_t kRunElements = 8;

struct ShellFailure {
  int32_t code;
  const char* text;
};
constexpr ShellFailure kShellFailures[] = {
    {26, "SE_ERR_SHARE"},
    {27, "SE_ERR_ASSOCINCOMPLETE"},
    {28, "SE_ERR_DDETIMEOUT"},
    {29, "SE_ERR_DDEFAIL"},
    {30, "SE_ERR_DDEBUSY"},
    {platform::kShellNoAssociation, "No application associated with this file type"},
};

// What a script is told of a shell start: the empty string for success, else the failure.
RV ShellResult(int32_t code) {
  if (code > kShellSuccessAbove) return MakeString("");
  for (const ShellFailure& failure : kShellFailures)
    if (failure.code == code) return MakeString(failure.text);
  return MakeString(ErrorName(code));
}

// The program a command text starts: read from its start, at most 259 characters; a double
// quote opens or closes a quoted part and is not copied, the quote that closes one ends the
// path, and outside a quoted part a blank ends it.
std::string ProgramPath(std::string_view command) {
  std::string path;
  bool quoted = false;
  for (char c : command.substr(0, kProgramPathLength)) {
    if (c == '"') {
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (c == ' ' && !quoted) break;
    path += c;
  }
  return path;
}

bool NamesProgram(const std::string& command) { return platform::IsProgram(ProgramPath(command)); }

std::unique_ptr<platform::Process> Start(const std::string& command, const std::string& folder,
                                         const platform::StartupInfo& startup) {
  platform::ProcessStart start;
  start.command_line = command;
  start.folder = folder;
  start.startup = startup;
  return platform::Process::Start(start);
}

// runwait, runtimeout and runwxy: a failed start ends the run.
void StartAndWait(Operand* operand, const char* keyword, const std::string& command,
                  const platform::StartupInfo& startup, int32_t wait_ms) {
  std::unique_ptr<platform::Process> program = Start(command, "", startup);
  if (!program)
    ExecError("%s line %d, %s %s failed %s", operand->file, operand->line, keyword, command.c_str(), LastErrorName());
  program->Wait(wait_ms);
}

bool AllIntegers(const std::vector<RV>& values, size_t from, size_t to) {
  for (size_t i = from; i < to && i < values.size(); ++i)
    if (values[i]->type != REF_RV) return false;
  return true;
}

int32_t IntegerAt(const std::vector<RV>& values, size_t index) {
  return index < values.size() ? IntegerOf(values[index]) : 0;
}

// run's start-up information: the show value only for a tuple of exactly four, the position
// when x or y is set, the size when width or height is; twids become pixels of the window.
platform::StartupInfo RunStartup(const std::vector<RV>& args) {
  OWindow* w = DrawingWindow();
  platform::StartupInfo startup;
  if (args.size() == 4) {
    startup.flags |= platform::kStartUseShowWindow;
    startup.show = static_cast<uint16_t>(IntegerOf(args[3]));
  }
  int32_t x = IntegerAt(args, 4), y = IntegerAt(args, 5), width = IntegerAt(args, 6), height = IntegerAt(args, 7);
  if (x || y) {
    startup.flags |= platform::kStartUsePosition;
    startup.x = TwidsToPixelsX(w, x);
    startup.y = TwidsToPixelsX(w, y);
  }
  if (width || height) {
    startup.flags |= platform::kStartUseSize;
    startup.width = TwidsToPixelsX(w, width);
    startup.height = TwidsToPixelsX(w, height);
  }
  return startup;
}

}  // namespace

platform::StartupInfo ShowStartup(int32_t show) {
  platform::StartupInfo startup;
  if (show >= 0 && show <= kLargestShowCommand) {
    startup.flags = platform::kStartUseShowWindow;
    startup.show = static_cast<uint16_t>(show);
  }
  return startup;
}

// (command, folder, wait [, show] [, x, y, width, height]): a program is started and waited
// for (a negative wait: until it ends); a document is handed to its handler.
RV RunNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV || AsTuple(value)->order < 3)
    ArgumentError(operand, "run needs 2 strings & 1 or 2 ref");
  std::vector<RV> args = TupleElements(value);
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV)
    ArgumentError(operand, "run requires 2-tuple of 2 strings");
  if (args[2]->type != REF_RV) ArgumentError(operand, "run position 2 must be a ref");
  if (!AllIntegers(args, 3, kRunElements)) ArgumentError(operand, "run needs 2 strings & 1 or 2 ref");
  args.resize(std::min(args.size(), kRunElements));
  std::string command = StringOf(args[0]), folder = StringOf(args[1]);
  int32_t wait_ms = IntegerOf(args[2]);
  if (!NamesProgram(command)) return ShellResult(platform::ShellExecuteOpen(command, folder));
  std::unique_ptr<platform::Process> program = Start(command, folder, RunStartup(args));
  if (!program) return MakeString(LastErrorName());
  DrawingWindow()->last_process_id = program->Id();
  program->Wait(wait_ms);
  return MakeString("");
}

// (command, folder, ..., wait): the program's exit code once it ended or the wait is over
// (259 while it runs); a last element that is no integer waits until the program ends.
RV RunResultNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  std::vector<RV> args = TupleElements(value);
  if (args.size() < 2 || args[0]->type != STRING_RV || args[1]->type != STRING_RV)
    ArgumentError(operand, "runresult requires 2-tuple of 2 strings");
  int32_t wait_ms = args.back()->type == REF_RV ? IntegerOf(args.back()) : -1;
  std::string command = StringOf(args[0]);
  if (!NamesProgram(command)) return MakeString("NOT EXE FILE");
  std::unique_ptr<platform::Process> program = Start(command, StringOf(args[1]), {});
  if (!program) return MakeString(LastErrorName());
  program->Wait(wait_ms);
  return MakeInteger(static_cast<int32_t>(program->ExitCode()));
}

RV RunWaitNode(Operand* operand, Operand*) {
  auto [args, command, show] = Arguments<STRING_RV, REF_RV>(operand, "runwait");
  StartAndWait(operand, "runwait", command.data(), ShowStartup(show), -1);
  return UnitValue;
}

RV RunTimeoutNode(Operand* operand, Operand*) {
  auto [args, command, show, wait_ms] = Arguments<STRING_RV, REF_RV, REF_RV>(operand, "runtimeout");
  StartAndWait(operand, "runtimeout", command.data(), ShowStartup(show), wait_ms);
  return UnitValue;
}

// (command, wait, x, y): the program's window at (x, y) twids.
RV RunWxyNode(Operand* operand, Operand*) {
  auto [args, command, wait_ms, x, y] = Arguments<STRING_RV, REF_RV, REF_RV, REF_RV>(operand, "runwxy");
  OWindow* w = DrawingWindow();
  platform::StartupInfo startup;
  startup.flags = platform::kStartUsePosition;
  startup.x = TwidsToPixelsX(w, x);
  startup.y = TwidsToPixelsY(w, y);
  StartAndWait(operand, "runwxy", command.data(), startup, wait_ms);
  return UnitValue;
}

// (verb, file, parameters, folder, show): "open" (or no verb) starts a program with the
// parameters, in the folder and with the show value, without waiting for it; any other file
// goes to its handler, without parameters. No other verb has a handler here.
RV ShellExecuteNode(Operand* operand, Operand*) {
  std::vector<RV> args =
      TupleArguments(operand, 5, "shellexecute requires a 5-tuple (verb, file, params, directory, show)");
  for (size_t i = 0; i < 4; ++i)
    if (args[i]->type != STRING_RV) ArgumentError(operand, "shellexecute invalid parameter type");
  if (args[4]->type != REF_RV) ArgumentError(operand, "shellexecute invalid parameter type");
  std::string verb = StringOf(args[0]), file = StringOf(args[1]), parameters = StringOf(args[2]);
  std::string folder = StringOf(args[3]);
  if (!verb.empty() && strcasecmp(verb.c_str(), "open") != 0) return ShellResult(platform::kShellNoAssociation);
  if (!platform::IsProgram(file)) return ShellResult(platform::ShellExecuteOpen(file, folder));
  std::string command = platform::QuoteProgramName(file) + (parameters.empty() ? "" : " " + parameters);
  if (!Start(command, folder, ShowStartup(IntegerOf(args[4])))) return MakeString(LastErrorName());
  return MakeString("");
}

RV RunAsWaitNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 2, "runaswait requires tuple of order 2 (string, string)");
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV)
    ArgumentError(operand, "runaswait requires tuple of order 2 (string, string)");
  ExecError("%s line %d, runaswait %s %s failed %s", operand->file, operand->line, StringOf(args[0]).c_str(),
            StringOf(args[1]).c_str(), ErrorName(platform::kErrorNotSupported));
}

RV RunElevatedNode(Operand* operand, Operand*) {
  Arguments<STRING_RV, STRING_RV, STRING_RV>(operand, "runelevated");
  return MakeString(ErrorName(platform::kErrorNotSupported));
}

RV CreateServiceNode(Operand* operand, Operand*) {
  Arguments<STRING_RV, STRING_RV, STRING_RV, STRING_RV>(operand, "createservice");
  return MakeString(ErrorName(platform::kErrorNotSupported));
}
