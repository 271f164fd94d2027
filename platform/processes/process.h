// Starting child programs with a Windows command line, waiting for them and reading their
// 32-bit exit codes. Children are started with posix_spawn (never through a shell) with an
// explicit environment, no inherited descriptors beyond 0-2, and default signal handling;
// every child is reaped, also one whose handle is dropped while it still runs.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes/handover.h"
#include "platform/threads/thread.h"

namespace platform {

// True when word names a program that Process::Start runs as word 0: the lookup below finds
// an executable file for it.
bool IsProgram(std::string_view word);
// The executable file `name` in the first absolute folder of PATH that has one (a relative
// folder, such as the current one, is passed over).
std::optional<std::string> FindOnPath(std::string_view name);

struct ProcessStart {
  // Word 0 names the program: a path (Windows or Linux; "name.exe" finds "name"), or a bare
  // name looked up in this program's folder, the current folder and then PATH.
  std::string command_line;
  // The child's current folder (Windows or Linux path); empty: this process's.
  std::string folder;
  // "NAME=value" entries; nullopt: this process's environment (EnvironmentBlock).
  std::optional<std::vector<std::string>> environment;
  StartupInfo startup;
  // True: the child's standard output goes nowhere (a window program's output has no
  // console); its standard error stays this process's.
  bool discard_output = false;
  // The program file to run (Windows or Linux path), as the system's own start takes an
  // application name apart from the command line; empty: word 0 names it. Word 0 then
  // only reaches the child as part of its command line.
  std::string program = {};
  // True: the child runs only when nothing else wants the processor (SCHED_IDLE), as a
  // background job at idle priority.
  bool idle_priority = false;
};

class Process {
 public:
  // nullptr with the last error set: 2 no such program, 5 not executable, 267 bad folder.
  static std::unique_ptr<Process> Start(const ProcessStart& start);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int32_t Id() const { return int32_t(pid_); }

  // True once the child has ended; false after timeout_ms (negative: no limit) with last
  // error 258.
  bool Wait(int32_t timeout_ms);

  // The exit code, or kStillActive (259) while the child runs. A child that recorded its code
  // (ExitProcess) gives all 32 bits; others their 8-bit status; one ended by a signal the
  // Windows code of that failure (0xC0000005 for SIGSEGV, ...).
  uint32_t ExitCode();

  // Ends the child at once, as a kill signal does (it gets no chance to clean up); Wait
  // then reaps it. False with the last error set when the child cannot be signalled.
  bool Kill();

 private:
  Process(pid_t pid, int pidfd, uint64_t start_time);
  bool Reap(bool block);

  pid_t pid_;
  int pidfd_;
  uint64_t start_time_;
  std::optional<uint32_t> exit_code_;
};

}  // namespace platform
