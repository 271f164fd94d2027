// Connecting and signing on through the action request "SO" in the script layout: the
// workstation "WXX", ten '0', then the user code, a blank and the ticket.
#include "reports/runtime/serversignon.h"

#include <cstring>
#include <string>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/host.h"

namespace {

constexpr int32_t kConnectTries = 10;
constexpr size_t kUserCodeStart = 6;
constexpr size_t kUserCodeWidth = 12;
constexpr int32_t kActionReplySize = 8192;

// Characters 7-18 of the user key without trailing blanks; characters below a blank (as
// signed bytes) read as blanks.
std::string UserCode() {
  std::string key = platform::GetEnvironmentVariable("UserKey").value_or("");
  std::string code = key.size() > kUserCodeStart ? key.substr(kUserCodeStart, kUserCodeWidth) : "";
  for (char& c : code) {
    if (static_cast<signed char>(c) < ' ') c = ' ';
  }
  return RtTrimBlanks(code);
}

}  // namespace

int32_t ConnectRecordServer(const char* host, int32_t port) {
  Globals().serverRecords = 'Y';
  if (TdpConnect(ReportWindowHandle(), host, port, 0, kConnectTries) == 0) return 0;
  SignOnRecordServer();
  return 1;
}

void SignOnRecordServer() {
  const std::string user = UserCode();
  const std::string ticket = platform::GetEnvironmentVariable("SignOnTicket").value_or("");
  const std::string text = "01WXXSO0000000000" + user + " " + ticket;
  std::string request(4, '\0');
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(request.data()), static_cast<uint32_t>(4 + text.size()));
  request += text;
  static uint8_t reply[kActionReplySize];
  int32_t received = 0;
  TdpTransact(TdpClientSocket(), request.data(), static_cast<int32_t>(request.size()), reply, kActionReplySize, &received);
  if (received < 8 || std::memcmp(reply + 4, "ACK ", 4) != 0) {
    FatalError("Cannot sign on to the action server as %s", user.c_str());
  }
}
