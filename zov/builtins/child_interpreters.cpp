// zov, spawn, etrarg, etrreturn and terminate. A child is started with the command line
// "<program folder>zov.exe <script> <P>", P the parent's process id, so P is always the
// child's last argument; the tuple travels in the child tuple file named by P.
#include "zov/builtins/child_interpreters.h"

#include <memory>
#include <string>

#include "common/failure.h"
#include "common/memory.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/child_tuple_file.h"
#include "zov/builtins/etr.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/processes.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

// spawn looks for the child to have taken its tuple every 100 ms, for 5 seconds at most.
constexpr uint32_t kTakenPollMs = 100;
constexpr int32_t kTakenPolls = 50;

// The parent's process id as the child's etrarg was given it; 0 until then.
int32_t parentId = 0;

// zov and spawn: writes the argument tuple for the child and starts it.
std::unique_ptr<platform::Process> StartChild(Operand* operand, const char* keyword) {
  auto [args, script, show, argument] = Arguments<STRING_RV, REF_RV, TUPLE_RV>(operand, keyword);
  const int32_t self = platform::ProcessId();
  std::string command_line = ChildCommandLine(std::string(script.data()) + " " + std::to_string(self));
  uint8_t* image = MakeETR(argument, operand);
  std::string path;
  bool written = WriteChildTuple(self, image, ETRSize(image), true, &path);
  Deallocate(image);
  if (!written) ExecError("%s line %d, zov %s failed %s", operand->file, operand->line, path.c_str(), LastErrorName());
  platform::ProcessStart start;
  start.command_line = command_line;
  start.startup = ShowStartup(show);
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  if (!child)
    ExecError("%s line %d, %s %s failed %s", operand->file, operand->line, keyword, command_line.c_str(),
              LastErrorName());
  return child;
}

}  // namespace

std::string ChildCommandLine(std::string_view arguments) {
  return platform::QuoteProgramName(std::string(ProgramDirectoryPath()) + "zov.exe") + " " + std::string(arguments);
}

// (script, show, argument): the child's result tuple once it has ended.
RV ZovNode(Operand* operand, Operand*) {
  std::unique_ptr<platform::Process> child = StartChild(operand, "zov");
  child->Wait(-1);
  child.reset();
  return TakeChildTuple(platform::ProcessId());
}

// (script, show, argument): returns once the child has taken its tuple, or after 5 seconds,
// so that the next child's tuple does not replace it unread.
RV SpawnNode(Operand* operand, Operand*) {
  std::unique_ptr<platform::Process> child = StartChild(operand, "spawn");
  DrawingWindow()->last_process_id = child->Id();
  child.reset();
  const int32_t self = platform::ProcessId();
  for (int32_t poll = 0; poll < kTakenPolls && ChildTupleWaiting(self); ++poll) platform::Sleep(kTakenPollMs);
  return UnitValue;
}

RV EtrArgNode(Operand* operand, Operand*) {
  parentId = Argument<REF_RV>(operand, "etrarg");
  return TakeChildTuple(parentId);
}

// Hands the tuple to the parent and ends the process at once, without the run's normal end.
RV EtrReturnNode(Operand* operand, Operand*) {
  RV tuple = Argument<TUPLE_RV>(operand, "etrreturn");
  uint8_t* image = MakeETR(tuple, operand);
  std::string path;
  if (!WriteChildTuple(parentId, image, ETRSize(image), false, &path))
    ExecError("%s line %d, etrreturn %s failed %s", operand->file, operand->line, path.c_str(), LastErrorName());
  Deallocate(image);
  platform::ExitProcess(0);
}

RV TerminateNode(Operand* operand, Operand*) {
  RV code = EvalOperand(operand);
  if (code->type != REF_RV) ExecError("%s line %d, terminate requires ref, 1 ref", operand->file, operand->line);
  if (OWindow* w = CurrentOutputWindow()) DestroyOWindow(w);
  platform::ExitProcess(IntegerOf(code));
}
