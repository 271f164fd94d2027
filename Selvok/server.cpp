// Start-up: arguments, settings, TLS context and the listening socket, then the acceptors.
#include "Selvok/server.h"

#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "Selvok/acceptors.h"
#include "Selvok/connection.h"
#include "Selvok/fatal.h"
#include "Selvok/log.h"
#include "Selvok/tls.h"
#include "platform/processes/thisprocess.h"

namespace {

// Start-up runs as one straight sequence, and a step that fails ends the process, so later steps
// can rely on the earlier ones. SelvokMain checks the arguments, reads the settings, works out
// both folders and builds the TLS context before Listen opens the port. PortOf then asks the
// socket for its real port, and the finished Server goes to ServeConnections together with the
// socket. FolderOf cuts at the last backslash, so a path without one gives an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? std::string() : path.substr(0, backslash);
}

std::string WorkingFolder() {
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) ServerFatal("Unable to read the working folder", std::strerror(errno));
  return folder;
}

// The port a listening socket was bound to (the one the system chose for port 0).
uint16_t PortOf(platform::Socket listening) {
  platform::SocketAddress address;
  return platform::LocalAddress(listening, &address) ? platform::AddressPort(address) : 0;
}

platform::Socket Listen(const Settings& settings) {
  const std::string where = settings.bindAddress + ":" + std::to_string(settings.port);
  // AF_UNSPEC lets the bind address be IPv4 or IPv6; the socket below takes its family from the
  // address found.
  const std::vector<platform::SocketAddress> addresses = platform::ResolveAddress(
      settings.bindAddress, std::to_string(settings.port), AF_UNSPEC, SOCK_STREAM, true);
  if (addresses.empty()) ServerFatal("Unable to bind", where + ": not an address of this machine");
  const platform::SocketAddress& address = addresses.front();
  const platform::Socket listening = platform::CreateSocket(address.storage.ss_family, SOCK_STREAM, 0);
  if (listening == platform::kInvalidSocket) ServerFatal("Unable to create socket", std::strerror(errno));
  // The option must be set before the bind to help: it lets a restarted server take the port while
  // old connections linger in TIME_WAIT.
  const int reuse = 1;
  setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (!platform::BindSocket(listening, address)) ServerFatal("Unable to bind", where + ": " + std::strerror(errno));
  if (!platform::ListenSocket(listening, SOMAXCONN)) ServerFatal("Unable to listen", std::strerror(errno));
  return listening;
}

}  // namespace

void SelvokMain(int argc, char** argv) {
  Log("Quillan Computer TARVO HTTPS Selvok running. Do not close this window.");
  // argc counts the program name, so 5 means four arguments: company id, certificate, key and
  // bundle.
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
  const std::string programFolder = FolderOf(platform::ModulePath());
  Log("Working Folder: " + workingFolder + ", ZOV Path: " + programFolder);
  Log(std::string("Certificate: ") + argv[2]);
  Log(std::string("Key: ") + argv[3]);
  Log(std::string("Bundle: ") + argv[4]);
  SSL_CTX* const context = CreateServerContext(argv[2], argv[3], argv[4]);
  // Listening comes before the Server is made, because with port 0 the number is known only once
  // the socket is bound.
  const platform::Socket listening = Listen(settings);
  // Connection threads are never joined: the server lives as long as the process.
  Server& server = *new Server(context, argv[1], workingFolder, programFolder, settings, PortOf(listening));
  Log("Running . . .");
  ServeConnections(server, listening);
}
