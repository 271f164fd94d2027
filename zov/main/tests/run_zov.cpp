// Running the zov program for end-to-end tests.
#include "zov/main/tests/run_zov.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/processes/environment.h"

extern char** environ;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool DesktopHolds(const std::string& file) {
  const char* desktop = getenv("TARVO_DESKTOP");
  return desktop && std::filesystem::exists(std::string(desktop) + "/" + file);
}

std::string BuiltProgram(const std::string& name) {
  const char* bin = getenv("TARVO_BIN");
  return std::string(bin ? bin : ".") + "/" + name;
}

ZovSandbox::ZovSandbox() {
  char pattern[] = "/tmp/zovrunXXXXXX";
  folder_ = mkdtemp(pattern);
}

// The error script child of a failed run may still be writing into the folder; what it
// leaves behind is not worth failing a test for.
ZovSandbox::~ZovSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string ZovSandbox::WriteScript(const std::string& name, const std::string& text) const {
  std::string path = folder_ + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

ZovRun ZovSandbox::Run(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       const std::string& program) const {
  std::string path = program.empty() ? BuiltProgram("zov") : program;
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Given variables replace inherited ones: of two entries of one name a child reads the first.
  std::vector<std::string> variables;
  for (char** e = environ; *e; e++) variables.push_back(*e);
  platform::SetInBlock(variables, "XDG_DATA_HOME", folder_ + "/data");
  for (const auto& [name, value] : environment) platform::SetInBlock(variables, name, value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {"", "pipe failed", -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  pid_t pid;
  int started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  ZovRun run{"", "", -1};
  if (started != 0) {
    close(out[0]);
    close(err[0]);
    run.err = "cannot start " + path;
    return run;
  }
  // Read until the run has ended and both pipes are drained. A child that the run leaves
  // behind may keep the pipes open, so the read stops once the run has exited and the
  // pipes hold nothing more.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int status = 0;
  bool exited = false;
  while (true) {
    int ready = poll(fds, 2, exited ? 0 : 100);
    bool readSomething = false;
    for (int i = 0; i < 2 && ready > 0; i++) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        readSomething = true;
      } else {
        fds[i].fd = -1;
      }
    }
    // What the run wrote just before it exited is read by one more pass.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      continue;
    }
    if (exited && !readSomething) break;
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      if (!exited) waitpid(pid, &status, 0);
      break;
    }
  }
  close(out[0]);
  close(err[0]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ZovRun ZovSandbox::RunText(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& environment) const {
  return Run({WriteScript("script.zov", text)}, environment);
}

std::string ZovSandbox::ErrorLog() const { return ReadFile(folder_ + "/data/tarvo/localappdata/ZovErrorLog.txt"); }

void ExpectRunTimeError(const std::string& script, const std::string& message) {
  ZovSandbox sandbox;
  std::string path = sandbox.WriteScript("script.zov", script);
  ZovRun run = sandbox.Run({path});
  EXPECT_EQ(run.exitCode, 1) << script;
  std::string expected = ", " + path + " line 1, " + message + ", Command Line:";
  EXPECT_NE(sandbox.ErrorLog().find(expected), std::string::npos) << script << "\nlog: " << sandbox.ErrorLog();
}

std::vector<std::string> SplitAtNuls(const std::string& bytes) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(bytes.substr(start, end - start));
  return words;
}
