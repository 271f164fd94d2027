// The error script child of a failing run.
#include "zov/core/errorscript.h"

#include <string>

#include "platform/processes/commandline.h"
#include "platform/processes/process.h"

namespace {

constexpr uint16_t kShowNormal = 5;

}  // namespace

bool StartErrorScript(const char* program_directory, const char* message, const char* command_line) {
  platform::ProcessStart start;
  // The directory and "zov" are joined with nothing between them, so program_directory must end in
  // a separator.
  start.command_line = platform::JoinCommandLine(
      {std::string(program_directory) + "zov", "ZovExeErr.zov", message, "in", command_line});
  start.startup.flags = platform::kStartUseShowWindow;
  start.startup.show = kShowNormal;
  // The result is only tested for null, so the caller gets no child to wait on.
  return platform::Process::Start(start) != nullptr;
}
