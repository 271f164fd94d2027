// The error script child of a failing run.
#include "zov/core/errorscript.h"

#include <spawn.h>
#include <sys/types.h>

#include <string>

extern char** environ;

bool StartErrorScript(const char* program_directory, const char* message, const char* command_line) {
  std::string program = std::string(program_directory) + "zov";
  std::string script = "ZovExeErr.zov";
  std::string text = message;
  std::string in = "in";
  std::string failing = command_line;
  char* argv[] = {program.data(), script.data(), text.data(), in.data(), failing.data(), nullptr};
  pid_t child;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}
