// The life of one zov run: the script from the command line (or the handler script of a
// document), the main window "Zov Execution", evaluation and printing under the crash
// guard, and the ordered ending of the output and the window.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zov/core/value.h"

// A document argument runs its handler script; the kept command line is rewritten to name
// the handler and the quoted document.
struct ScriptChoice {
  std::string script;
  std::string kept_command_line;
};
ScriptChoice ChooseScript(const std::string& argument, const std::string& kept_command_line);

// The main window's three flag words from the show command and the script's manifests.
struct MainWindowFlags {
  uint32_t flags;
  uint32_t flags2;
  uint32_t flags3;
};
MainWindowFlags MainWindowFlagsFor(int32_t show_command, bool (*is_manifest)(const char* name));

// The text of the crash box for a fault during evaluation or printing.
std::string CrashBoxText(uint32_t code, uintptr_t address, const std::string& kept_command_line);

// Primitives bound by name before evaluation, beside StackDump.
using NamedPrimitive = std::pair<const char*, PrimitiveFunction>;

// Runs the program: argv[1] is the script (or a document), the rest its arguments. Never
// returns: the process ends with the run's exit code.
[[noreturn]] void RunZov(int argc, char** argv, const std::vector<NamedPrimitive>& primitives = {});
