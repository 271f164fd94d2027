// Named actions. A failed sign-on is answered after a pause, so that passwords cannot be
// tried quickly; the log names the user, never the password.
#include "actionserver/actionrequests.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "actionserver/passwords.h"
#include "actionserver/requestlog.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kReplySize = 120;
constexpr uint32_t kMessageOffset = 56;
constexpr auto kRefusedSignOnPause = std::chrono::seconds(1);

Answer ActionReply(const char* status, char kind, char second, const std::string& message, std::string log) {
  Answer answer{std::vector<uint8_t>(kReplySize, ' '), std::move(log)};
  PutU32(answer.reply.data(), kReplySize);
  std::memcpy(answer.reply.data() + 4, status, 4);
  answer.reply[16] = static_cast<uint8_t>(kind);
  std::memcpy(answer.reply.data() + 17, "00", 2);
  answer.reply[55] = static_cast<uint8_t>(second);
  std::fill(answer.reply.begin() + kMessageOffset, answer.reply.end(), 0);
  std::memcpy(answer.reply.data() + kMessageOffset, message.data(),
              std::min<size_t>(message.size(), kReplySize - kMessageOffset - 1));
  return answer;
}

Answer SignOn(Company& company, Session& session, const std::string& data) {
  std::string user;
  std::string password;
  SplitSignOn(data, &user, &password);
  for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int32_t authority = -1;
  try {
    std::lock_guard<std::mutex> hold(company.lock);
    if (!user.empty() && user.size() <= 50) authority = UserAuthority(company, user);
  } catch (const dbfiles::Failure& failure) {
    return ActionReply("NAK ", '0', ' ', "Sign-on failed",
                       "sign-on of \"" + user + "\" failed: " + FailureText(failure));
  }
  if (authority < 0 || !CheckPassword(company.usersFile, user, password)) {
    std::this_thread::sleep_for(kRefusedSignOnPause);
    return ActionReply("NAK ", '0', ' ', "Sign-on refused", "sign-on of \"" + user + "\" refused");
  }
  session.user = user;
  session.authority = authority;
  return ActionReply("ACK ", '0', 'E', "Signed on as " + user,
                     "signed on as " + user + " with authority " + std::to_string(authority));
}

}  // namespace

Answer AnswerActionRequest(Company& company, Session& session, const uint8_t* request, uint32_t length) {
  if (length < kActionDataOffset || length > kActionLimit)
    return ActionReply("NAK ", '0', ' ', "Malformed action request", "refused: " + std::to_string(length) + " bytes");
  std::string name(reinterpret_cast<const char*>(request + 9), 2);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '?';
  const std::string data(reinterpret_cast<const char*>(request + kActionDataOffset), length - kActionDataOffset);
  if (name == "SO") return SignOn(company, session, data);
  return ActionReply("NAK ", '0', ' ', "Unknown action " + name,
                     "action \"" + name + "\" with " + std::to_string(data.size()) + " data bytes: unknown");
}
