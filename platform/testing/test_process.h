// Programs that a multi-process test starts: their standard input, output and error as
// pipes, read line by line, and their end.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

class TestProcess {
 public:
  // Starts `program` (a file name in $TARVO_TEST_BIN, or a path) with `args`, in the
  // environment of the test plus `extraEnv` ("NAME=value" each), in `folder` when one is
  // given (else in the test's current folder).
  TestProcess(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv = {}, const std::string& folder = "");
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output without its line feed; empty at the end or after
  // `timeoutMs`.
  std::string ReadLine(uint32_t timeoutMs = 20000);
  // Reads lines until one starts with `prefix`; returns it, or empty when none came.
  std::string ReadLineStartingWith(const std::string& prefix, uint32_t timeoutMs = 20000);
  // Everything left on standard output, read until the program closes it.
  std::string ReadRest();
  void WriteLine(const std::string& line);
  // Closes standard input: the helpers take it as their cue to end.
  void CloseInput();
  void Kill();
  // Waits for the end; the exit status as waitpid gives it.
  int Wait();
  // Everything the program wrote to standard error (read once it has ended).
  std::string ErrorText();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  bool ended_ = false;
  int status_ = 0;
};

// Path of a test helper program.
std::string TestProgram(const std::string& name);

// A message box as a headless run writes it to standard error ("[message box] " and the
// caption, the text, then "[answer] " and the button taken): the first one in `err`.
struct ShownBox {
  bool shown = false;
  std::string caption;
  std::string text;
};
ShownBox FirstShownBox(const std::string& err);

// Gives the calling test program a desktop folder of its own, removed at exit. Call before
// any thread starts (a static initialiser of the test file does).
bool UsePrivateDesktop();

}  // namespace platform::testing
