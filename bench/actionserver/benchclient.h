// What the action server benchmarks share: programs started with a pipe on their standard
// input and output, the sample company served on loopback, and a raw Tdp client.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sockets/socket.h"

// Starts args[0] (looked up on PATH when it has no folder) with input written to its
// standard input; *out reads its standard output. A program that cannot start ends the run.
pid_t Start(const std::vector<std::string>& args, const std::string& input, int* out);
// Runs a program to its end, its output thrown away: its exit code, -1 when killed.
int RunToEnd(const std::vector<std::string>& args, const std::string& input);

// Makes the sample company of the size ("1x", "10x") in folder and sets the password of
// each user to the user's own name. Ends the run when that fails.
void MakeCompany(const std::string& bin, const std::string& folder, const std::string& size,
                 const std::vector<std::string>& users);

// actionserver serving company on a loopback port of its own; *log reads its log, which
// the caller must drain so the server never waits on the pipe.
struct ServerStart {
  pid_t pid;
  uint16_t port;
  int log;
};
ServerStart StartServer(const std::string& bin, const std::string& company);

bool SendAll(platform::Socket s, const std::string& bytes);
std::string Le32(uint32_t v);
uint32_t GetLe32(const char* p);

// One connection's replies: each receive takes whatever has arrived, up to 64 KiB, and the
// replies are cut from what was received.
class Replies {
 public:
  explicit Replies(platform::Socket s) : s_(s) {}

  // At least n bytes received and not yet taken; false when the peer closes first.
  bool Want(size_t n);
  // Takes n bytes that Want made available.
  std::string Take(size_t n);
  // Takes a line up to and without its CRLF.
  bool Line(std::string* line);
  const char* Peek() const { return bytes_.data() + start_; }

 private:
  platform::Socket s_;
  std::string bytes_;
  size_t start_ = 0;
};

// One Tdp message out, one back: the reply, or empty when the connection failed.
std::string Transact(platform::Socket s, Replies& replies, const std::string& request);
// A record request ("02") of the code for the address with its data.
std::string RecordRequest(uint8_t code, uint32_t address, const std::string& data);
// The sign-on of a sample user whose password is the user's own name.
std::string SignOnRequest(const std::string& user);

// CPU seconds (user and system) a process has used so far.
double CpuSeconds(pid_t pid);
// Peak resident memory of a process so far, in MiB.
double PeakMiB(pid_t pid);
