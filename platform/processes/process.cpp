// Starting, waiting for and reaping child processes.
#include "platform/processes/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/exitrecord.h"

namespace platform {

namespace {
// Finds a program file, spawns it and follows the child until it is reaped. Process::Start splits
// the command line, resolves program and folder, adds the handover variables to the environment
// and wraps the new child in a Process. Wait, ExitCode and the destructor collect the child
// through Reap, which fills exit_code_ once; after that the process id is no longer used. A child
// still running when its Process is destroyed goes to the shared abandoned list, guarded by
// abandoned_lock, which ReapAbandoned works through without blocking.
struct AbandonedChild {
  pid_t pid;
  uint64_t start_time;
};

// Children whose handle went away while they ran; reaped at the next start or release.
std::mutex abandoned_lock;
std::vector<AbandonedChild> abandoned;

void ReapAbandoned() {
  std::lock_guard<std::mutex> hold(abandoned_lock);
  std::erase_if(abandoned, [](const AbandonedChild& child) {
    int status;
    // With WNOHANG waitpid gives 0 while the child still runs, so it stays in the list for the
    // next pass.
    if (waitpid(child.pid, &status, WNOHANG) != child.pid) return false;
    // Called only to delete the record file; nobody is left to ask for the code.
    TakeExitRecord(child.pid, child.start_time);
    return true;
  });
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string LinuxFolderOfThisProgram() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  // readlink adds no terminating null, so the length has to be passed.
  std::string program(path, size_t(length));
  return program.substr(0, program.rfind('/'));
}

// Runs the spawn on a thread of its own that has taken the idle policy, which the child
// inherits: the spawn attributes take only the real-time and normal policies, and a policy
// set on the child after its start would miss the threads it has made by then.
int SpawnAtIdlePriority(const std::function<int()>& spawn) {
  int err = 0;
  std::thread spawner([&] {
    sched_param priority{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &priority);
    err = spawn();
  });
  // The join must come before the return: the thread writes err and uses spawn by reference. This
  // process's other threads keep their own policy.
  spawner.join();
  return err;
}

// The folders of PATH (as this process's environment has it now), in order.
std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  std::string path = GetEnvironmentVariable("PATH").value_or("");
  for (std::string_view rest = path; !rest.empty();) {
    size_t colon = rest.find(':');
    // Empty parts are dropped: "/bin::/usr/bin" gives two folders. For the last part colon is
    // npos, and substr then takes all that remains.
    if (!rest.substr(0, colon).empty()) folders.emplace_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

// The program file word 0 names; nullopt with the last error set.
std::optional<std::string> FindProgram(std::string_view word) {
  if (word.empty()) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  // Any separator or colon makes the word a path, tried only at that place; a bare name such as
  // "tool" is tried in each folder in turn.
  bool has_folder = word.find_first_of("\\/:") != std::string_view::npos;
  std::vector<std::string> candidates;
  if (has_folder) {
    std::optional<std::string> mapped = MapProgramPath(word);
    if (!mapped) return std::nullopt;
    candidates.push_back(*mapped);
  } else {
    std::vector<std::string> folders{LinuxFolderOfThisProgram(), "."};
    for (std::string& folder : PathFolders()) folders.push_back(std::move(folder));
    for (const std::string& folder : folders)
      if (std::optional<std::string> mapped = MapProgramPath(folder + "/" + std::string(word)))
        candidates.push_back(*mapped);
  }
  for (const std::string& candidate : candidates)
    if (IsExecutableFile(candidate)) return candidate;
  struct stat st;
  // Only a word with a folder can report access denied, when its one candidate exists but is not
  // an executable regular file. A bare name found nowhere in usable form is reported as not found.
  bool exists = has_folder && stat(candidates[0].c_str(), &st) == 0;
  SetLastError(exists ? kErrorAccessDenied : kErrorFileNotFound);
  return std::nullopt;
}

std::optional<std::string> CheckFolder(const std::string& folder) {
  // An empty string means "stay in the current folder" and differs from nullopt, which means
  // failure; Start tests for both.
  if (folder.empty()) return std::string();
  std::optional<std::string> mapped = MapPath(folder);
  struct stat st;
  if (!mapped || stat(mapped->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(kErrorDirectory);
    return std::nullopt;
  }
  return mapped;
}

// The pointers lead into the strings of texts, so texts must outlive the result and stay unchanged
// while it is used. The null at the end marks where argv and envp stop.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The Windows exit code of a child that did not record its own.
uint32_t ExitCodeOfStatus(int status) {
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  // Without WUNTRACED, waitpid reports only children that have ended, so one that did not exit
  // normally was ended by a signal.
  switch (WTERMSIG(status)) {
    case SIGSEGV: return 0xC0000005u;
    case SIGBUS: return 0xC0000006u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGABRT: return 3;
    default: return 1;
  }
}
}  // namespace

bool IsProgram(std::string_view word) { return FindProgram(word).has_value(); }

std::optional<std::string> FindOnPath(std::string_view name) {
  for (const std::string& folder : PathFolders()) {
    std::string candidate = folder + "/" + std::string(name);
    if (folder.starts_with('/') && IsExecutableFile(candidate)) return candidate;
  }
  SetLastError(kErrorFileNotFound);
  return std::nullopt;
}

std::unique_ptr<Process> Process::Start(const ProcessStart& start) {
  ReapAbandoned();
  std::vector<std::string> words = SplitCommandLine(start.command_line);
  // Only the file to run changes when start.program is given; argv[0] below is still word 0 of the
  // command line.
  std::optional<std::string> program = FindProgram(start.program.empty() ? words[0] : start.program);
  if (!program) return nullptr;
  std::optional<std::string> folder = CheckFolder(start.folder);
  if (!folder) return nullptr;

  std::vector<std::string> environment = start.environment ? *start.environment : EnvironmentBlock();
  // Set on the child's copy after it is chosen, so these values replace those this process got
  // from its own parent.
  SetInBlock(environment, kCommandLineVariable, start.command_line);
  SetInBlock(environment, kStartupInfoVariable, EncodeStartupInfo(start.startup));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder->empty()) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  if (start.discard_output) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise pass through the exec to the child, which would
  // then start with this process's settings.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = 0;
  auto spawn = [&] { return posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), envp.data()); };
  int err = start.idle_priority ? SpawnAtIdlePriority(spawn) : spawn();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) {
    // posix_spawn returns the error number itself, so err is translated here and errno is not
    // read.
    SetLastError(err == ENOENT ? kErrorFileNotFound : err == ENOEXEC ? kErrorBadExeFormat : FileErrorFromErrno(err));
    return nullptr;
  }
  // The child has not been waited for yet, so even if it has already ended its id stays taken,
  // unless SIGCHLD is ignored. If this call fails, pidfd is -1 and Wait and Kill work by process
  // id.
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  // Read now because the entry in /proc goes away once the child is reaped, and Reap needs the
  // time to match the exit record.
  uint64_t start_time = ProcessStartTime(pid).value_or(0);
  SetLastError(kErrorSuccess);
  return std::unique_ptr<Process>(new Process(pid, pidfd, start_time));
}

Process::Process(pid_t pid, int pidfd, uint64_t start_time) : pid_(pid), pidfd_(pidfd), start_time_(start_time) {}

Process::~Process() {
  if (!exit_code_ && !Reap(false)) {
    // The lock is released at the end of this block; ReapAbandoned below takes the same mutex,
    // which is not recursive.
    std::lock_guard<std::mutex> hold(abandoned_lock);
    abandoned.push_back({pid_, start_time_});
  }
  if (pidfd_ >= 0) close(pidfd_);
  ReapAbandoned();
}

// Callers check exit_code_ first, since a reaped id may be given to another process. With block
// false it returns false at once while the child runs.
bool Process::Reap(bool block) {
  int status;
  pid_t reaped;
  do reaped = waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (reaped < 0 && errno == EINTR);
  // ECHILD: someone else reaped it (SIGCHLD ignored); only a recorded code is left to tell.
  bool lost = reaped < 0 && errno == ECHILD;
  if (reaped != pid_ && !lost) return false;
  std::optional<int32_t> recorded = TakeExitRecord(pid_, start_time_);
  // The recorded code wins because the status keeps only 8 bits: exit code 300 is recorded as 300,
  // but the status says 44. A lost child without a record counts as 0.
  exit_code_ = recorded ? uint32_t(*recorded) : lost ? 0 : ExitCodeOfStatus(status);
  return true;
}

bool Process::Wait(int32_t timeout_ms) {
  if (exit_code_) return true;
  bool ended;
  if (pidfd_ >= 0) {
    pollfd ready{pidfd_, POLLIN, 0};
    int result;
    do result = poll(&ready, 1, timeout_ms < 0 ? -1 : timeout_ms);
    while (result < 0 && errno == EINTR);
    // poll gives 0 when the time runs out, and the child is then left unreaped. Once the
    // descriptor is readable the child has ended, so the blocking Reap has nothing long to wait
    // for.
    ended = result != 0 && Reap(true);
  } else {
    // Without a process descriptor: look every 10 ms.
    ended = Reap(false);
    // The time is rounded up to whole steps: 25 ms sleeps at 0, 10 and 20, about 30 ms in all. A
    // timeout of 0 looks once without sleeping.
    for (int32_t waited = 0; !ended && (timeout_ms < 0 || waited < timeout_ms); waited += 10) {
      usleep(10000);
      ended = Reap(false);
    }
  }
  SetLastError(ended ? kErrorSuccess : kWaitTimeout);
  return ended;
}

bool Process::Kill() {
  // A child already reaped counts as killed, and no signal is sent.
  if (exit_code_) return true;
  // Through the process descriptor, so that a number the system gave to another process
  // meanwhile is never signalled.
  const int result = pidfd_ >= 0 ? int(syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0)) : kill(pid_, SIGKILL);
  if (result != 0) {
    SetLastError(FileErrorFromErrno(errno));
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

uint32_t Process::ExitCode() {
  // Asking for the code may itself reap the child, but does not block. A child that ends with code
  // 259 looks the same as a running one here; Wait tells them apart.
  if (!exit_code_ && !Reap(false)) return kStillActive;
  return *exit_code_;
}

}  // namespace platform
