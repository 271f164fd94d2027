// Runs the zov program on a script in a private folder and collects what a user sees.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ZovRun {
  std::string out;
  std::string err;
  int exitCode;
};

class ZovSandbox {
 public:
  ZovSandbox();
  ~ZovSandbox();
  const std::string& folder() const { return folder_; }
  // Writes a script file into the folder and answers its full path.
  std::string WriteScript(const std::string& name, const std::string& text) const;
  // Runs program (default: the built zov) with the arguments; the error log goes to the
  // folder's own application-data folder.
  ZovRun Run(const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {},
             const std::string& program = "") const;
  // Runs the built zov on a script given as text.
  ZovRun RunText(const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) const;
  std::string ErrorLog() const;

 private:
  std::string folder_;
};

// Runs a one-line script in a sandbox of its own and expects the run to end with exit code 1
// and the run-time error message, with the script's name and line 1, in the error log.
void ExpectRunTimeError(const std::string& script, const std::string& message);

std::string ReadFile(const std::string& path);
// Whether the test's desktop folder holds the file (a named object is a file "<kind>.<name>").
bool DesktopHolds(const std::string& file);
// The words of NUL-terminated words one after another, as a recorded command line holds them.
std::vector<std::string> SplitAtNuls(const std::string& bytes);
std::string BuiltProgram(const std::string& name);
