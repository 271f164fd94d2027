// Timing whole programs with posix_spawn and wait4.
#include "bench/timedrun.h"

#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// Measures whole programs run as child processes, and gives callers helpers to isolate work, read
// the load and take medians. RunTimed returns the figures of one child and ends the calling
// process on failure. InChild reports failure as false instead.
extern char** environ;

TimedRun RunTimed(const std::vector<std::string>& args, const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int status = -1;
  rusage usage{};
  // Evaluated left to right, so wait4 only sees the pid of a successful spawn. It fills usage for
  // this child alone, without mixing in earlier runs.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
      wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

bool InChild(const std::function<bool()>& work) {
  const pid_t pid = fork();
  // _exit skips exit handlers and stdio flushing, so output buffered before the fork is not
  // written twice.
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string minute;
  in >> minute;
  return minute + " on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Needs at least one value; 1, 2, 3, 4 give (2 + 3) / 2 = 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
