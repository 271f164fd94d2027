// Running one zov child per dynamic request. The script comes from the program folder's ws
// folder, chosen from the URL; a name built from the URL is opened beneath ws, so it cannot
// lead out of it. The child is started without a shell, in the working folder, headless
// (a server shows no windows, and a window left open would keep the relay waiting), and is
// always reaped before the request ends: killed at the time limit when it has not ended.
#include "Selvok/dynamic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Selvok/answers.h"
#include "Selvok/log.h"
#include "Selvok/sharedblocks.h"
#include "common/relay/relayblock.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/paths/beneath.h"
#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kServiceBlockSize = 1048576;

// A double quote would end a quoted word of the command line; a NUL would cut the line short.
bool HoldsForbidden(std::string_view text) {
  return text.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos;
}

// The URL as a name below a folder: without the separators it begins with.
std::string_view BelowFolder(std::string_view url) {
  const size_t start = url.find_first_not_of("/\\");
  return start == std::string_view::npos ? std::string_view() : url.substr(start);
}

// Whether name, beneath base, opens with the flags as a file of the kind asked for.
bool OpensBeneath(const std::string& base, const std::string& name, int flags, mode_t kind) {
  const int fd = platform::OpenBeneath(base, name, flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  const bool opened = fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == kind;
  close(fd);
  return opened;
}

// The script's path in Windows form, as zov is given it.
std::string ChooseScript(const Server& server, std::string_view url, const std::string& extension) {
  const std::string ws = server.programFolder + "\\ws";
  const std::string interface = ws + "\\TLSZovInterface.zov";
  if (IsScriptExtension(extension) || url.starts_with("/cache_")) return interface;
  const std::string company = server.workingFolder + "/" + server.companyId;
  if (OpensBeneath(company, std::string(BelowFolder(url)), O_RDONLY | O_DIRECTORY, S_IFDIR)) return interface;
  const std::string fromUrl = std::string(BelowFolder(url)) + ".zov";
  if (OpensBeneath(ws, fromUrl, O_RDONLY, S_IFREG)) return ws + std::string(url) + ".zov";
  return ws + "\\FileNotFound.zov";
}

// <program folder>\zov.exe SCRIPT "service%06d" "company" "query" "" port "host": each quoted
// word splits back whole, whatever backslashes it ends in.
std::string ChildCommandLine(const Server& server, const std::string& script, const std::string& service,
                             std::string_view query, std::string_view host) {
  using platform::QuoteArgumentAlways;
  return platform::QuoteProgramName(server.programFolder + "\\zov.exe") + " " + platform::QuoteArgument(script) + " " +
         QuoteArgumentAlways(service) + " " + QuoteArgumentAlways(server.companyId) + " " +
         QuoteArgumentAlways(query) + " \"\" " + std::to_string(server.port) + " " + QuoteArgumentAlways(host);
}

std::unique_ptr<platform::Process> StartChild(const Server& server, const std::string& commandLine) {
  platform::ProcessStart start;
  start.command_line = commandLine;
  start.folder = server.workingFolder;
  // What a script prints would land in selvok's log; its errors still do.
  start.discard_output = true;
  start.environment = platform::EnvironmentBlock();
  platform::SetInBlock(*start.environment, "TARVO_HEADLESS", "1");
  return platform::Process::Start(start);
}

int32_t MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int32_t>(std::max<int64_t>(left, 0));
}

// Reaps the child once the relay is over: one that ended is reaped already; one told to stop
// has until the deadline to see it and end. Kills it when it has not ended by then; true
// when it ended by itself.
bool ReapChild(platform::Process& child, RelayEnd end, Clock::time_point deadline) {
  if (end == RelayEnd::kChildEnded) return true;
  if (end == RelayEnd::kStopped && child.Wait(MillisecondsUntil(deadline))) return true;
  if (child.Kill()) {
    child.Wait(-1);
  } else {
    Log("TerminateProcess " + std::to_string(platform::GetLastError()));
  }
  return false;
}

}  // namespace

bool MayRunScript(const RequestLine& line, std::string_view host) {
  return !HasParentSegment(line.url) && !HoldsForbidden(line.url) && !HoldsForbidden(line.query) &&
         !HoldsForbidden(host);
}

void RunDynamicRequest(const Server& server, TlsConnection& tls, const RequestLine& line, const std::string& extension,
                       std::string_view host, uint32_t number) {
  const std::string script = ChooseScript(server, line.url, extension);
  const std::string service = SharedBlockName("service", number);
  const std::string commandLine = ChildCommandLine(server, script, service, line.query, host);
  if (commandLine.size() > kMostChildCommandLine) {
    SendStatus(tls, 414);
    return;
  }
  // Zero-filled: the word says the block is free.
  const std::unique_ptr<platform::SharedMemory> block = CreateNewBlock(service, kServiceBlockSize);
  if (!block) return;
  const std::unique_ptr<platform::Process> child = StartChild(server, commandLine);
  if (!child) {
    Log("Sendshared CreateProcess " + std::to_string(platform::GetLastError()));
    SendStatus(tls, 500);
    return;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(server.settings.scriptSeconds);
  // A client that reads slowly holds the relay in a write; the time limit ends that too.
  tls.AnswerBy(deadline);
  bool answered = false;
  bool clientGone = false;
  const RelayEnd end = RelayChildOutput(
      *block, *child,
      [&](const uint8_t* bytes, uint32_t length) {
        if (server.settings.debug) Log(service + " relays " + std::to_string(length) + " bytes");
        clientGone = !tls.Write(bytes, length);
        answered = answered || !clientGone;
        return !clientGone;
      },
      deadline);
  const bool ended = ReapChild(*child, end, deadline);
  if (!ended) Log(service + " killed after " + std::to_string(server.settings.scriptSeconds) + " seconds: " + script);
  if (server.settings.debug) {
    char word[80];
    std::snprintf(word, sizeof word, " ends with its length word at 0x%X, exit code %u",
                  platform::bytes::GetU32(block->data()), child->ExitCode());
    Log(service + word);
  }
  if (!answered && !clientGone) SendStatus(tls, ended ? 500 : 504);
}
