// Test helper processes through posix_spawn with pipes.
#include "platform/testing/test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/processes/environment.h"

extern char** environ;

namespace platform::testing {

// A name with a slash is taken as a path; otherwise "helper" becomes "./helper" when the variable
// is unset.
std::string TestProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* bin = std::getenv("TARVO_TEST_BIN");
  return std::string(bin ? bin : ".") + "/" + name;
}

// Joins the child's three standard streams to pipes and starts it. If the start fails pid_ stays
// -1, and Kill and Wait then do nothing.
TestProcess::TestProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::string& folder) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipe ends out of this child and of others started later; the dup2
  // copies on 0, 1 and 2 lose the flag and survive.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child changes folder before the program is loaded, so a relative program path is looked up
  // from there.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string path = TestProgram(program);
  std::vector<std::string> argStrings = {path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings, so the vector must be complete by now: growing it would move
  // them.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Extra variables replace inherited ones: of two entries of one name a child reads the first.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  for (const std::string& assignment : extraEnv) {
    // Only the first equals sign divides: "A=b=c" sets A to "b=c".
    size_t equals = assignment.find('=');
    SetInBlock(envStrings, assignment.substr(0, equals), assignment.substr(equals + 1));
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends; while it held a write end of the output pipes, reading
  // would not see their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

// A child that was not waited for is killed and reaped, so a failing test leaves neither a running
// process nor a zombie.
TestProcess::~TestProcess() {
  if (pid_ > 0 && !ended_) {
    Kill();
    Wait();
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

// A line already buffered is returned without looking at the clock. An empty result may also be a
// blank line, and an unfinished last line stays in pending_ for ReadRest.
std::string TestProcess::ReadLine(uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p = {out_, POLLIN, 0};
    // A timeout or a signal goes back to the top, where the remaining time is worked out afresh.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return "";
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string TestProcess::ReadLineStartingWith(const std::string& prefix, uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    std::string line = ReadLine(static_cast<uint32_t>(left.count()));
    if (line.rfind(prefix, 0) == 0) return line;
    // An empty line alone does not tell the end from a blank line. A hang-up with nothing left to
    // read does, and saves waiting for the deadline.
    if (line.empty() && pending_.empty()) {
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) return "";
    }
  }
}

// Starts with what ReadLine had buffered, then blocks until the write end is closed.
std::string TestProcess::ReadRest() {
  std::string text = std::move(pending_);
  pending_.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

void TestProcess::WriteLine(const std::string& line) {
  std::string text = line + "\n";
  size_t done = 0;
  // write may take part of the text, so it continues from where it stopped.
  while (done < text.size()) {
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void TestProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  // Keeps the destructor from closing the same number again, which might belong to another file by
  // then.
  in_ = -1;
}

void TestProcess::Kill() {
  // Once the child has been reaped its number may go to another process, hence the check of
  // ended_.
  if (pid_ > 0 && !ended_) kill(pid_, SIGKILL);
}

// The status is kept, so further calls return it without another waitpid.
int TestProcess::Wait() {
  if (pid_ <= 0) return -1;
  if (!ended_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }
  return status_;
}

std::string TestProcess::ErrorText() {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// For "[message box] Save\nKeep it?\n[answer] Yes" the head takes 14 characters, caption_end is 18
// and text_end 27, giving "Save" and the 8 characters "Keep it?". Text of several lines stays
// whole; an unfinished box counts as not shown.
ShownBox FirstShownBox(const std::string& err) {
  const std::string head = "[message box] ";
  ShownBox box;
  size_t start = err.find(head);
  if (start == std::string::npos) return box;
  size_t caption_end = err.find('\n', start);
  size_t text_end = err.find("\n[answer] ", caption_end);
  if (caption_end == std::string::npos || text_end == std::string::npos) return box;
  box.shown = true;
  box.caption = err.substr(start + head.size(), caption_end - start - head.size());
  box.text = err.substr(caption_end + 1, text_end - caption_end - 1);
  return box;
}

bool UsePrivateDesktop() {
  // mkdtemp writes the unique name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/tarvo-desktop-XXXXXX";
  if (!mkdtemp(folder)) return false;
  // Static because the exit handler captures nothing; being built before the handler is
  // registered, it is still alive when that runs.
  static std::string path = folder;
  setenv("TARVO_DESKTOP", folder, 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  });
  return true;
}

}  // namespace platform::testing
