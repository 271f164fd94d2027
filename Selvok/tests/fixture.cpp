// Starting the programs the tests drive, with fork, exec and pipes.
#include "Selvok/tests/fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// Runs the programs under test and prepares the files they need. Programs start through Spawn,
// which forks with standard output and error on one pipe. RunProgram reads that pipe to its end
// and answers the exit code, while SelvokProcess leaves the server running and drains the pipe on
// a reader thread into log_, where lock_ and changed_ let WaitForLog follow it. Preparation goes
// through MustRun, which turns a failed command into an exception, so each later step can count on
// the files of the earlier ones.
extern char** environ;

namespace {

std::string Program(const std::string& name) {
  const char* bin = std::getenv("TARVO_BIN");
  return std::string(bin != nullptr ? bin : ".") + "/" + name;
}

// This process's environment with the settings added (replacing variables of the same name).
std::vector<std::string> EnvironmentWith(const Environment& settings) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // The "=" is part of the comparison, so a setting SELVOK_PORT drops "SELVOK_PORT=443" but
    // keeps "SELVOK_PORTS=1".
    for (const auto& [name, value] : settings) replaced = replaced || text.starts_with(name + "=");
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
  return entries;
}

// Builds the null-terminated array that execve expects. The pointers lead into the strings of
// texts, so texts must outlive the result and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program in the folder with its standard output and error on a pipe; answers
// the pid and the pipe's reading end. The program is killed should the test process die,
// so a crashed test leaves no server behind.
std::pair<pid_t, int> Spawn(std::vector<std::string> args, const std::string& folder, const Environment& settings) {
  int out[2];
  // O_CLOEXEC keeps both ends out of the programs started. The dup2 copies on 1 and 2 don't carry
  // the flag, so they are what the program writes to. An inherited writing end in another child
  // would hold back the end of file.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Everything that allocates is done before the fork: another thread may hold the allocator's
  // lock at that moment, and in the child nobody would release it.
  std::vector<std::string> environment = EnvironmentWith(settings);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died before prctl took effect, no death signal would ever come. The changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
    // No PATH search takes place, so args[0] must be a path. execve returns only when it fails,
    // and the caller then sees exit code 127.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While this process held a writing end, reading the pipe would never reach its end. The caller
  // takes over the reading end and has to close it and wait for the pid.
  close(out[1]);
  return {pid, out[0]};
}

// Binds to port 0, which makes the kernel pick an unused loopback port, and reads the choice back
// with getsockname. Closing the socket frees the port for the server to bind.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Needs at least two arguments, since the error message quotes args[0] and args[1].
void MustRun(const std::vector<std::string>& args, const std::string& folder) {
  const auto [output, code] = RunProgram(args, folder);
  if (code != 0) throw std::runtime_error(args[0] + " " + args[1] + " failed: " + output);
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "selvok-test-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the six X in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string MakeSampleCompany(const std::string& folder) {
  const std::string company = folder + "/company";
  MustRun({Program("makesample"), company}, folder);
  return company;
}

// The order follows the signatures: the root must exist before it signs the intermediate, and the
// intermediate before it signs the leaf. -nodes leaves the keys unencrypted, so neither openssl
// nor selvok needs a passphrase.
Certificates::Certificates(const std::string& folder) {
  const std::string key = "-newkey", ec = "ec", curve = "-pkeyopt", p256 = "ec_paramgen_curve:P-256";
  selfSigned = folder + "/selfsigned.pem";
  selfSignedKey = folder + "/selfsigned.key";
  MustRun({"/usr/bin/openssl", "req", "-x509", key, ec, curve, p256, "-nodes", "-days", "2", "-subj", "/CN=localhost",
           "-addext", "subjectAltName=DNS:localhost", "-keyout", selfSignedKey, "-out", selfSigned},
          folder);
  root = folder + "/root.pem";
  intermediate = folder + "/intermediate.pem";
  leaf = folder + "/leaf.pem";
  leafKey = folder + "/leaf.key";
  MustRun({"/usr/bin/openssl", "req", "-x509", key, ec, curve, p256, "-nodes", "-days", "2", "-subj", "/CN=Test Root",
           "-keyout", folder + "/root.key", "-out", root},
          folder);
  // CA:TRUE and keyCertSign let the intermediate count as an issuer when a client verifies the
  // chain. The temporary stream closes at the end of its statement, so the text is written before
  // openssl reads it.
  std::ofstream(folder + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
  std::ofstream(folder + "/leaf.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\n";
  MustRun({"/usr/bin/openssl", "req", "-new", key, ec, curve, p256, "-nodes", "-subj", "/CN=Test Intermediate",
           "-keyout", folder + "/intermediate.key", "-out", folder + "/intermediate.csr"},
          folder);
  MustRun({"/usr/bin/openssl", "x509", "-req", "-days", "2", "-in", folder + "/intermediate.csr", "-CA", root,
           "-CAkey", folder + "/root.key", "-CAcreateserial", "-extfile", folder + "/ca.ext", "-out", intermediate},
          folder);
  MustRun({"/usr/bin/openssl", "req", "-new", key, ec, curve, p256, "-nodes", "-subj", "/CN=intermediate-leaf",
           "-keyout", leafKey, "-out", folder + "/leaf.csr"},
          folder);
  MustRun({"/usr/bin/openssl", "x509", "-req", "-days", "2", "-in", folder + "/leaf.csr", "-CA", intermediate,
           "-CAkey", folder + "/intermediate.key", "-CAcreateserial", "-extfile", folder + "/leaf.ext", "-out", leaf},
          folder);
}

std::pair<std::string, int> RunProgram(const std::vector<std::string>& args, const std::string& folder,
                                       const Environment& environment) {
  const auto [pid, out] = Spawn(args, folder, environment);
  // A program that should have stopped but serves on is ended, and the test fails on its code.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string output;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each poll gets only the time left: after 45 s it waits at most 15000 ms. A program that
    // keeps printing therefore can't stretch the deadline. A timeout (0) and an error (-1) both
    // end in the kill.
    pollfd ready{out, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t got = read(out, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal, the kill above included, has no exit code and gives -1.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string SelvokPath() { return Program("selvok"); }

ProgramFolder::ProgramFolder(const std::string& path) : path_(path) {
  namespace fs = std::filesystem;
  fs::create_directories(path_ + "/ws");
  for (const char* program : {"selvok", "zov"}) {
    // A hard link where the folders share a file system, a copy where they do not.
    std::error_code linked;
    fs::create_hard_link(Program(program), path_ + "/" + program, linked);
    if (linked) fs::copy_file(Program(program), path_ + "/" + program);
  }
  for (const char* script : {"TLSZovInterface.zov", "FileNotFound.zov"}) {
    // Copies, not links: WriteScript may overwrite a script of the same name here without changing
    // the built one.
    fs::copy_file(Program(std::string("ws/") + script), path_ + "/ws/" + script);
  }
}

// Replaces a script of that name. The stream is closed before the return, so the server can read
// the whole text at once.
std::string ProgramFolder::WriteScript(const std::string& name, const std::string& text) const {
  const std::string path = path_ + "/ws/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

SelvokProcess::SelvokProcess(const std::string& workingFolder, const std::string& certificate, const std::string& key,
                             const std::string& bundle, const Environment& settings, const std::string& program) {
  port_ = FreePort();
  Environment environment = {{"SELVOK_BIND", "127.0.0.1"}, {"SELVOK_PORT", std::to_string(port_)}};
  environment.insert(environment.end(), settings.begin(), settings.end());
  std::tie(pid_, out_) = Spawn({program, "HJ01", certificate, key, bundle}, workingFolder, environment);
  // Reading goes on for the server's whole life, because a full pipe would block its next write.
  // The lock is taken only to append, never during the blocking read, so Log and WaitForLog aren't
  // held up by a quiet server.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (ssize_t got; (got = read(out_, buffer, sizeof buffer)) > 0;) {
      std::lock_guard<std::mutex> hold(lock_);
      log_.append(buffer, static_cast<size_t>(got));
      changed_.notify_all();
    }
  });
  if (!WaitForLog("Running . . .\r\n")) throw std::runtime_error("selvok did not start: " + Log());
}

// The order matters: the kill closes the server's end of the pipe, which ends the reader's loop
// and lets join return. Only then is out_ closed, as the reader uses it until that point.
SelvokProcess::~SelvokProcess() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reader_.join();
  close(out_);
}

// kill with signal 0 also succeeds for a child that has ended but wasn't waited for, so waitpid
// must answer 0 as well, meaning no change of state yet.
bool SelvokProcess::Running() const { return kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string SelvokProcess::Log() {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

bool SelvokProcess::WaitForLog(const std::string& text, size_t from) {
  std::unique_lock<std::mutex> hold(lock_);
  // The condition is tested before the first wait, so text already logged answers at once. It
  // searches the collected log, not the newest piece, and so finds text that arrived split over
  // two reads.
  return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return log_.find(text, from) != std::string::npos; });
}
