// Start-up (arguments, TLS context, settings, listening socket) and the accept loop, which
// hands every connection to a thread of its own while fewer than the most allowed are open.
#include "Selvok/server.h"

#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "Selvok/connection.h"
#include "Selvok/fatal.h"
#include "Selvok/log.h"
#include "Selvok/tls.h"
#include "platform/base/lasterror.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/thread.h"

namespace {

// A pause after running out of descriptors, so the waiting client does not spin the loop.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{100};

std::string FolderOf(const std::string& path) {
  const size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? std::string() : path.substr(0, backslash);
}

std::string WorkingFolder() {
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) ServerFatal("Unable to read the working folder", std::strerror(errno));
  return folder;
}

platform::Socket Listen(const Settings& settings) {
  const std::string where = settings.bindAddress + ":" + std::to_string(settings.port);
  const std::vector<platform::SocketAddress> addresses = platform::ResolveAddress(
      settings.bindAddress, std::to_string(settings.port), AF_UNSPEC, SOCK_STREAM, true);
  if (addresses.empty()) ServerFatal("Unable to bind", where + ": not an address of this machine");
  const platform::SocketAddress& address = addresses.front();
  const platform::Socket listening = platform::CreateSocket(address.storage.ss_family, SOCK_STREAM, 0);
  if (listening == platform::kInvalidSocket) ServerFatal("Unable to create socket", std::strerror(errno));
  const int reuse = 1;
  setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (!platform::BindSocket(listening, address)) ServerFatal("Unable to bind", where + ": " + std::strerror(errno));
  if (!platform::ListenSocket(listening, SOMAXCONN)) ServerFatal("Unable to listen", std::strerror(errno));
  return listening;
}

// Accept failures a busy server meets and goes on from: a client gone before it was taken,
// a signal, no descriptor left for now.
bool AcceptMayGoOn(uint32_t error) {
  return error == platform::kWsaEconnaborted || error == platform::kWsaEintr || error == platform::kWsaEmfile;
}

void StartConnection(Server& server, platform::Socket client) {
  try {
    platform::Thread::Start([&server, client] {
      const uint32_t code = ServeSocket(server, client);
      server.gate.Leave();
      return code;
    });
  } catch (const std::system_error& failure) {
    Log("CreateThread for ServeSocket failed: " + std::to_string(failure.code().value()));
    platform::CloseSocket(client);
    server.gate.Leave();
  }
}

[[noreturn]] void AcceptLoop(Server& server, platform::Socket listening) {
  for (;;) {
    server.gate.Enter();
    const platform::Socket client = platform::AcceptSocket(listening);
    if (client != platform::kInvalidSocket) {
      StartConnection(server, client);
      continue;
    }
    server.gate.Leave();
    const uint32_t error = platform::GetLastError();
    if (!AcceptMayGoOn(error)) ServerFatal("Unable to accept", std::strerror(errno));
    Log("Unable to accept (error " + std::to_string(error) + "), going on");
    if (error == platform::kWsaEmfile) std::this_thread::sleep_for(kOutOfDescriptorsPause);
  }
}

}  // namespace

void SelvokMain(int argc, char** argv) {
  Log("Quillan Computer TARVO HTTPS Selvok running. Do not close this window.");
  if (argc != 5) {
    Log("Required arguments are CoId, Certificate & Key");
    platform::ExitProcess(1);
  }
  // A client gone mid-answer must fail that write, not end the server.
  signal(SIGPIPE, SIG_IGN);
  std::string failure;
  const Settings settings = ReadSettings(&failure);
  if (!failure.empty()) ServerFatal(failure);
  const std::string workingFolder = WorkingFolder();
  Log("Working Folder: " + workingFolder + ", ZOV Path: " + FolderOf(platform::ModulePath()));
  Log(std::string("Certificate: ") + argv[2]);
  Log(std::string("Key: ") + argv[3]);
  Log(std::string("Bundle: ") + argv[4]);
  // Connection threads are never joined: the server lives as long as the process.
  Server& server = *new Server(CreateServerContext(argv[2], argv[3], argv[4]), argv[1], workingFolder, settings);
  const platform::Socket listening = Listen(settings);
  Log("Running . . .");
  AcceptLoop(server, listening);
}
