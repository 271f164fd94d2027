// Programs, the served company and the raw Tdp client of the action server benchmarks.
#include "bench/actionserver/benchclient.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// Launches child programs over pipes and speaks a length-prefixed binary protocol to a server over
// a socket. MakeCompany and StartServer both rest on Start, the first through RunToEnd, which
// waits, and the second keeping the process and its log pipe for the caller. Request builders
// return whole messages whose four-byte little-endian length counts itself; Transact sends one and
// cuts the answer out of the buffer that Replies keeps between receives. The last functions read a
// live process's usage from /proc.
extern char** environ;

pid_t Start(const std::vector<std::string>& args, const std::string& input, int* out) {
  int in[2];
  int pipeOut[2];
  if (pipe(in) != 0 || pipe(pipeOut) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipeOut[1], 1);
  // Without this the child would hold the write end of its own standard input and never see it
  // end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, pipeOut[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The parent must drop its copy, or reads of the output would not end when the child exits.
  close(pipeOut[1]);
  [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  *out = pipeOut[0];
  return pid;
}

int RunToEnd(const std::vector<std::string>& args, const std::string& input) {
  int out = -1;
  const pid_t pid = Start(args, input, &out);
  char buffer[4096];
  // Emptied before waitpid, since a child blocked on a full pipe would never exit.
  while (read(out, buffer, sizeof buffer) > 0) {
  }
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeCompany(const std::string& bin, const std::string& folder, const std::string& size,
                 const std::vector<std::string>& users) {
  bool made = RunToEnd({bin + "/makesample", folder, "--size", size}, "") == 0;
  for (const std::string& user : users)
    made = made && RunToEnd({bin + "/actionserver", "--set-password", folder, user}, user + "\n") == 0;
  if (!made) {
    std::fprintf(stderr, "cannot make the sample company\n");
    std::exit(1);
  }
}

ServerStart StartServer(const std::string& bin, const std::string& company) {
  ServerStart server{};
  server.pid = Start({bin + "/actionserver", "--port", "0", "--bind", "127.0.0.1", company}, "", &server.log);
  // The first line names the address it serves on.
  std::string serving;
  // Reads single bytes so that nothing past the newline is consumed; later log text stays in the
  // pipe for the caller.
  for (char c; read(server.log, &c, 1) == 1 && c != '\n';) serving += c;
  server.port = static_cast<uint16_t>(std::atoi(serving.c_str() + serving.rfind(':') + 1));
  if (server.port == 0) {
    std::fprintf(stderr, "actionserver did not start: %s\n", serving.c_str());
    std::exit(1);
  }
  return server;
}

bool SendAll(platform::Socket s, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const int32_t n = platform::SendSocket(s, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// Bytes go through uint8_t because a negative char would spread its sign over the higher bits.
uint32_t GetLe32(const char* p) {
  return static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 | static_cast<uint8_t>(p[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

bool Replies::Want(size_t n) {
  while (bytes_.size() - start_ < n) {
    // Taken bytes are dropped only when a receive is needed, so a pointer from Peek does not
    // outlast a call to Want.
    if (start_ > 0) {
      bytes_.erase(0, start_);
      start_ = 0;
    }
    char chunk[65536];
    const int32_t got = platform::ReceiveSocket(s_, chunk, sizeof chunk);
    if (got <= 0) return false;
    bytes_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

// Call Want(n) first: start_ moves by n even if fewer bytes are held.
std::string Replies::Take(size_t n) {
  std::string taken = bytes_.substr(start_, n);
  start_ += n;
  return taken;
}

bool Replies::Line(std::string* line) {
  // Counted from start_, not from the buffer's front, because Want may shift the buffer; bytes
  // already searched are skipped.
  for (size_t looked = 0;;) {
    const size_t end = bytes_.find('\n', start_ + looked);
    if (end != std::string::npos) {
      *line = Take(end + 1 - start_);
      // "OK\r\n" is cut from 4 bytes to 2; a lone newline becomes empty instead of wrapping the
      // size.
      line->resize(line->size() >= 2 ? line->size() - 2 : 0);
      return true;
    }
    looked = bytes_.size() - start_;
    if (!Want(looked + 1)) return false;
  }
}

std::string Transact(platform::Socket s, Replies& replies, const std::string& request) {
  if (!SendAll(s, request) || !replies.Want(4)) return "";
  const uint32_t length = GetLe32(replies.Peek());
  // The length includes its own four bytes, which stay in the reply, so the content begins at
  // offset 4.
  if (length < 4 || !replies.Want(length)) return "";
  return replies.Take(length);
}

std::string RecordRequest(uint8_t code, uint32_t address, const std::string& data) {
  // The literal is split so that "\0" does not absorb the zeros after it, and the explicit 7 keeps
  // the text beyond the null. The fixed part is 22 bytes, so 60 bytes of data give a length of 86.
  std::string body = std::string("02BN\0" "00", 7) + static_cast<char>(code) + std::string(2, '\0') + Le32(0) +
                     Le32(address) + Le32(8192) + data;
  return Le32(static_cast<uint32_t>(body.size() + 4)) + body;
}

std::string SignOnRequest(const std::string& user) {
  const std::string body = std::string("01BN ") + "SO" + "0000000000" + user + " " + user;
  return Le32(static_cast<uint32_t>(body.size() + 4)) + body;
}

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name may itself hold spaces or parentheses, so fields are counted from the last ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // After the name: state, then fields 4 to 13, then utime and stime.
  for (int i = 3; i <= 13; ++i) fields >> field;
  double user = 0, system = 0;
  fields >> user >> system;
  // The times are in clock ticks: 250 at 100 ticks a second is 2.5 s.
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double PeakMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (in >> word) {
    // The value is in kB, so 20480 gives 20. An ended process has no such line and yields 0, so
    // ask before stopping it.
    if (word == "VmHWM:" && in >> word) return std::atof(word.c_str()) / 1024.0;
  }
  return 0;
}
