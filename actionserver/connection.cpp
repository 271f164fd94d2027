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

// What a connection has received and not yet handled. Each receive takes whatever has
// arrived, as much as the buffer holds, so that a request usually costs one receive.
class Received {
 public:
  explicit Received(platform::Socket socket) : socket_(socket), bytes_(kFirstBuffer) {}

  // Makes at least count bytes available at Data(); false when the peer closed, the receive
  // failed or the deadline passed first.
  bool Want(uint32_t count, Clock::time_point deadline) {
    if (end_ - start_ >= count) return true;
    std::memmove(bytes_.data(), bytes_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    if (bytes_.size() < count) bytes_.resize(count);
    while (end_ < count) {
      if (deadline != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{socket_, POLLIN, 0};
        if (left <= 0 || poll(&watched, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) == 0) return false;
      }
      const int32_t got =
          platform::ReceiveSocket(socket_, bytes_.data() + end_, static_cast<int32_t>(bytes_.size() - end_));
      if (got <= 0) return false;
      end_ += static_cast<uint32_t>(got);
    }
    return true;
  }

  const uint8_t* Data() const { return bytes_.data() + start_; }
  void Drop(uint32_t count) { start_ += count; }

 private:
  static constexpr size_t kFirstBuffer = 4096;
  platform::Socket socket_;
  std::vector<uint8_t> bytes_;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
};

bool SendAll(platform::Socket socket, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int32_t n = platform::SendSocket(socket, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

Answer Dispatch(Company& company, Session& session, const uint8_t* message, uint32_t length, Progress& progress) {
  const std::string code = Printable(message + 4, 2);
  if (code == "01") return AnswerActionRequest(company, session, message, length);
  if (code == "02") return AnswerRecordRequest(company, session, message, length);
  if (code == "03") return AnswerFileRequest(company, message, length);
  if (code == "04") return AnswerFieldRequest(company, session, message, length);
  if (code == "05" || code == "16") return AnswerSearchRequest(company, session, message, length, progress);
  if (code == "06") return AnswerReportRun(company, session, message, length);
  if (code == "07") return AnswerNote(company, session, message, length);
  if (code == "11" || code == "12" || code == "13") return AnswerTransferRequest(company, session, message, length);
  return EmptyAnswer("unknown request code");
}

// Whether a request's line may wait in the log's queue after its reply: the requests that
// only read (record reads, file fetches, field completions, searches). Every other line,
// a change, a sign-on or a transfer the client is told of, is written before the reply.
bool OnlyReads(const uint8_t* message, uint32_t length) {
  const std::string code = Printable(message + 4, 2);
  if (code == "02") return !IsRecordChange(message, length);
  return code == "03" || code == "04" || code == "05" || code == "16";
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
  Received received(socket);
  for (;;) {
    const Clock::time_point deadline = session.user.empty() ? Clock::now() + options.signOnLimit : Clock::time_point::max();
    if (!received.Want(4, deadline)) {
      LogLine(peer + (Clock::now() >= deadline ? " silent too long before signing on; connection closed" : " closed"));
      break;
    }
    const uint32_t length = GetU32(received.Data());
    if (length < kSmallestRequest || length > kLargestRequest) {
      LogLine(peer + " length word " + std::to_string(length) + " refused; connection closed");
      break;
    }
    if (!received.Want(length, deadline)) {
      LogLine(peer + (Clock::now() >= deadline ? " silent too long before signing on" : " closed") +
              " in the middle of a " + std::to_string(length) + "-byte request");
      break;
    }
    const uint8_t* message = received.Data();
    const Answer answer = Dispatch(company, session, message, length, progress);
    const std::string user = session.user.empty() ? "-" : session.user;
    LogLine(peer + " " + user + " " + Printable(message + 4, 2) + " " + answer.log);
    if (!OnlyReads(message, length)) FlushLog();
    received.Drop(length);
    if (sendFailed || !SendAll(socket, answer.reply)) {
      LogLine(peer + " reply could not be sent; connection closed");
      break;
    }
  }
  AbandonTransfer(session);
  company.tickets.Drop(session.id);
  platform::CloseSocket(socket);
}
