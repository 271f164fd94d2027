// The finished window's launcher texts.
#include "zov/window/launcher.h"

#include "common/failure.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/thread.h"

namespace {

constexpr char kCloseText[] = "Close";
constexpr char kNextPrefix[] = "Next > ";
constexpr size_t kNextPrefixLength = 7;
constexpr uint32_t kNextExitDelayMs = 200;

// A document name is a plain name: it cannot reach outside the program folder, break out
// of its quotes or carry control characters.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127 || c == '\\' || c == '/' || c == '"') return false;
  }
  return true;
}

// The folder of this program in Windows form, without its last separator.
std::string ProgramFolder() {
  std::string module = platform::ModulePath();
  return module.substr(0, module.find_last_of('\\'));
}

}  // namespace

std::optional<std::vector<std::string>> LauncherCommand(const std::string& text, bool script,
                                                        const std::string& program_folder) {
  std::string name = text.find(kNextPrefix) != std::string::npos ? text.substr(std::min(text.size(), kNextPrefixLength)) : text;
  if (!IsPlainName(name)) return std::nullopt;
  std::string zov = program_folder + "\\zov.exe";
  if (script) return std::vector<std::string>{zov, program_folder + "\\" + name + ".zov"};
  return std::vector<std::string>{zov, program_folder + "\\Castellan\\DocumentDesigner.zov",
                                  program_folder + "\\" + name + ".etr", "exit"};
}

void LaunchFromText(const std::string& text, bool script) {
  if (text == kCloseText) platform::ExitProcess(0);
  if (auto words = LauncherCommand(text, script, ProgramFolder())) {
    platform::ProcessStart start;
    start.command_line = platform::JoinCommandLine(*words);
    if (!platform::Process::Start(start))
      Warning("Cannot create process %s because %s", start.command_line.c_str(), LastErrorName());
  }
  if (text.find(kNextPrefix) != std::string::npos) {
    platform::Sleep(kNextExitDelayMs);
    platform::ExitProcess(0);
  }
}
