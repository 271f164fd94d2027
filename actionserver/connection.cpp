// The request loop of one connection. Every length word is checked before anything is
// allocated for the message; a broken stream ends the connection, never the server.
#include "actionserver/connection.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "actionserver/actionrequests.h"
#include "actionserver/clientrequests.h"
#include "actionserver/filerequests.h"
#include "actionserver/progress.h"
#include "actionserver/recordrequests.h"
#include "actionserver/requestlog.h"
#include "actionserver/searchrequests.h"
#include "actionserver/session.h"
#include "actionserver/transfers.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kSmallestRequest = 6;

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> last_connection{0};

// Reads exactly length bytes; false when the peer closed, the receive failed or the
// deadline passed first.
bool ReceiveAll(platform::Socket socket, uint8_t* bytes, uint32_t length, Clock::time_point deadline) {
  uint32_t have = 0;
  while (have < length) {
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd watched{socket, POLLIN, 0};
      if (left <= 0 || poll(&watched, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) == 0) return false;
    }
    const int32_t got = platform::ReceiveSocket(socket, bytes + have, static_cast<int32_t>(length - have));
    if (got <= 0) return false;
    have += static_cast<uint32_t>(got);
  }
  return true;
}

bool SendAll(platform::Socket socket, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int32_t n = platform::SendSocket(socket, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

Answer Dispatch(Company& company, Session& session, const std::vector<uint8_t>& message, Progress& progress) {
  const uint32_t length = static_cast<uint32_t>(message.size());
  const std::string code = Printable(message.data() + 4, 2);
  if (code == "01") return AnswerActionRequest(company, session, message.data(), length);
  if (code == "02") return AnswerRecordRequest(company, session, message.data(), length);
  if (code == "03") return AnswerFileRequest(company, message.data(), length);
  if (code == "04") return AnswerFieldRequest(company, session, message.data(), length);
  if (code == "05" || code == "16") return AnswerSearchRequest(company, session, message.data(), length, progress);
  if (code == "06") return AnswerReportRun(company, session, message.data(), length);
  if (code == "07") return AnswerNote(company, session, message.data(), length);
  if (code == "11" || code == "12" || code == "13") return AnswerTransferRequest(company, session, message.data(), length);
  return EmptyAnswer("unknown request code");
}

}  // namespace

void ServeConnection(Company& company, platform::Socket socket, const std::string& peer, const ServeOptions& options) {
  Session session;
  session.id = ++last_connection;
  session.peer = peer;
  LogLine(peer + " connected");
  bool sendFailed = false;
  Progress progress([&](const std::vector<uint8_t>& frame) { sendFailed = sendFailed || !SendAll(socket, frame); },
                    options.progressInterval);
  std::vector<uint8_t> message;
  for (;;) {
    const Clock::time_point deadline = session.user.empty() ? Clock::now() + options.signOnLimit : Clock::time_point::max();
    uint8_t word[4];
    if (!ReceiveAll(socket, word, 4, deadline)) {
      LogLine(peer + (Clock::now() >= deadline ? " silent too long before signing on; connection closed" : " closed"));
      break;
    }
    const uint32_t length = GetU32(word);
    if (length < kSmallestRequest || length > kLargestRequest) {
      LogLine(peer + " length word " + std::to_string(length) + " refused; connection closed");
      break;
    }
    message.resize(length);
    std::memcpy(message.data(), word, 4);
    if (!ReceiveAll(socket, message.data() + 4, length - 4, deadline)) {
      LogLine(peer + (Clock::now() >= deadline ? " silent too long before signing on" : " closed") +
              " in the middle of a " + std::to_string(length) + "-byte request");
      break;
    }
    const Answer answer = Dispatch(company, session, message, progress);
    const std::string user = session.user.empty() ? "-" : session.user;
    LogLine(peer + " " + user + " " + Printable(message.data() + 4, 2) + " " + answer.log);
    if (sendFailed || !SendAll(socket, answer.reply)) {
      LogLine(peer + " reply could not be sent; connection closed");
      break;
    }
  }
  AbandonTransfer(session);
  platform::CloseSocket(socket);
}
