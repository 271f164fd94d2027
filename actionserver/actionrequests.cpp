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

// Turns an action request into a fixed-size reply and a log line. AnswerActionRequest checks the
// length, decides between the two layouts and reads the name; sign-on and tickets have their own
// handlers, and other names are looked up in the company's table. A ReplyLayout goes along with
// the request, so that the answers, refusals included, place their letters and message where that
// caller expects them. A successful sign-on fills the session, which tickets and table actions
// then require.
constexpr uint32_t kReplySize = 120;
constexpr uint32_t kTargetOffset = 19;      // in the client's request
constexpr uint32_t kClientUserOffset = 45;  // in the client's request: 20 characters
constexpr uint32_t kClientUserLength = 20;
constexpr auto kRefusedSignOnPause = std::chrono::seconds(1);

// Where a layout's reply puts its second letter; the message follows it.
struct ReplyLayout {
  uint32_t secondOffset;
  // Holds a terminating zero as well, because the log text appends it as a C string.
  char target[3];  // the target state's two-character code
};

bool ScriptLayout(const uint8_t* request) {
  // Reads bytes 11 to 20, so the caller must have checked the length first.
  return std::all_of(request + 11, request + kActionDataOffset, [](uint8_t c) { return c == '0'; });
}

// The target state's code as the client reads it: two digits, or two capitals from 100 on.
// A number written with a blank (" 5", as a form writes states below 10) becomes "05";
// anything else is "00".
void TargetCode(const uint8_t* code, char* target) {
  std::memcpy(target, "00", 3);
  const bool letters = std::isupper(code[0]) && std::isupper(code[1]);
  int32_t digits = 0;
  int32_t value = 0;
  for (int i = 0; i < 2; ++i) {
    if (std::isdigit(code[i])) {
      value = value * 10 + (code[i] - '0');
      ++digits;
    } else if (code[i] != ' ') {
      // Low enough that a digit in the other place cannot bring the count above zero: "x5" ends at
      // -8 and "5x" at -9, and both stay "00".
      digits = -9;
    }
  }
  if (letters) {
    std::memcpy(target, code, 2);
  } else if (digits > 0) {
    // For " 5" value is 5 and digits is 1, which gives "05". Two blanks leave digits at 0 and the
    // code at "00".
    target[0] = static_cast<char>('0' + value / 10);
    target[1] = static_cast<char>('0' + value % 10);
  }
}

Answer ActionReply(const ReplyLayout& layout, const std::string& status, char kind, char second,
                   const std::string& message, std::string log) {
  Answer answer{std::vector<uint8_t>(kReplySize, ' '), std::move(log)};
  PutU32(answer.reply.data(), kReplySize);
  // Copies four bytes whatever the length, so a status, also one from the action table, must have
  // at least four characters.
  std::memcpy(answer.reply.data() + 4, status.data(), 4);
  answer.reply[16] = static_cast<uint8_t>(kind);
  std::memcpy(answer.reply.data() + 17, layout.target, 2);
  answer.reply[layout.secondOffset] = static_cast<uint8_t>(second);
  const uint32_t messageOffset = layout.secondOffset + 1;
  // The reply starts out blank, but the message area is filled with zeros so that the message ends
  // in one.
  std::fill(answer.reply.begin() + messageOffset, answer.reply.end(), 0);
  // Leaves at least one zero after the message: it is cut at 63 characters when the second letter
  // is at 55, and at 65 when it is at 53.
  std::memcpy(answer.reply.data() + messageOffset, message.data(),
              std::min<size_t>(message.size(), kReplySize - messageOffset - 1));
  return answer;
}

Answer Refusal(const ReplyLayout& layout, const std::string& message, std::string log) {
  return ActionReply(layout, "NAK ", '0', ' ', message, std::move(log));
}

// The user and password of a sign-on in either layout.
void SignOnWords(const uint8_t* request, uint32_t length, bool script, std::string* user, std::string* password) {
  const char* text = reinterpret_cast<const char*>(request);
  if (script) {
    SplitSignOn(std::string_view(text + kActionDataOffset, length - kActionDataOffset), user, password);
    return;
  }
  // A short request ends the user field early: with 50 bytes the user is bytes 45 to 49 and the
  // password stays empty. With 45 bytes or fewer both stay empty.
  const uint32_t userEnd = std::min(length, kClientUserOffset + kClientUserLength);
  if (userEnd > kClientUserOffset) {
    *user = std::string(text + kClientUserOffset, userEnd - kClientUserOffset);
    user->erase(0, user->find_first_not_of(' '));
    // For a name of blanks the line before has already emptied the string; find_last_not_of then
    // gives npos, and adding 1 wraps it to 0.
    user->erase(std::min(user->size(), user->find_last_not_of(' ') + 1));
  }
  if (length > userEnd) *password = TrimmedPassword(std::string_view(text + userEnd, length - userEnd));
}

Answer SignOn(Company& company, Session& session, const ReplyLayout& layout, std::string user,
              const std::string& password) {
  // Both the authority lookup and the password check get the name in capitals, so the user may
  // type it in any case.
  for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int32_t authority = -1;
  try {
    // An empty name or one over 50 characters skips the lookup and keeps authority at -1, which is
    // refused below like an unknown user.
    if (!user.empty() && user.size() <= 50) authority = ReadUnchanged(company, [&] { return UserAuthority(company, user); });
  } catch (const dbfiles::Failure& failure) {
    return Refusal(layout, "Sign-on failed", "sign-on of \"" + user + "\" failed: " + FailureText(failure));
  }
  // A ticket arrives in the password's place and is tried first; the password is checked when it
  // does not admit the user. Neither is tried for a user without an authority.
  const bool byTicket = authority >= 0 && company.tickets.Admits(user, password);
  if (authority < 0 || (!byTicket && !CheckPassword(company.usersFile, user, password))) {
    // An unknown user and a wrong password get the same pause and the same message. The pause
    // holds up the calling thread.
    std::this_thread::sleep_for(kRefusedSignOnPause);
    return Refusal(layout, "Sign-on refused", "sign-on of \"" + user + "\" refused");
  }
  // Set after every check has passed, so a refused sign-on leaves the session as it was.
  session.user = user;
  session.authority = authority;
  return ActionReply(layout, "ACK ", '0', 'E', "Signed on as " + user,
                     "signed on as " + user + (byTicket ? " by ticket" : "") + " with authority " +
                         std::to_string(authority));
}

// A ticket for a program the signed-on client starts; the reply's message is the ticket,
// the log says only that one was issued.
Answer IssueTicket(Company& company, const Session& session, const ReplyLayout& layout, const std::string& what) {
  if (!session.SignedOn()) return Refusal(layout, "Sign on first", what + ": refused: not signed on");
  // The ticket is issued for the session's own user, not for a name taken from the request.
  const std::string ticket = company.tickets.Issue(session.user, session.id);
  if (ticket.empty()) return Refusal(layout, "No ticket", what + ": no random bytes for a ticket");
  return ActionReply(layout, "ACK ", '0', 'E', ticket, what + ": ticket issued");
}

}  // namespace

Answer AnswerActionRequest(Company& company, Session& session, const uint8_t* request, uint32_t length) {
  // The desktop client's layout is the starting point, so a request too short to tell its layout
  // is refused in that form.
  ReplyLayout layout{55, "00"};
  if (length < kActionDataOffset || length > kActionLimit)
    return Refusal(layout, "Malformed action request", "refused: " + std::to_string(length) + " bytes");
  const bool script = ScriptLayout(request);
  if (script) {
    // A script's bytes 19 and 20 are part of its ten zeros, so its target stays "00".
    layout.secondOffset = 53;
  } else if (length >= kTargetOffset + 2) {
    TargetCode(request + kTargetOffset, layout.target);
  }
  const std::string name = Printable(request + 9, 2);
  const std::string what = "action \"" + name + "\" (" + (script ? "script" : "client") + " layout, target " +
                           layout.target + ")";
  // "SO" and "TK" are taken before the table is searched, so entries under those names would have
  // no effect.
  if (name == "SO") {
    std::string user;
    std::string password;
    SignOnWords(request, length, script, &user, &password);
    return SignOn(company, session, layout, user, password);
  }
  if (name == "TK") return IssueTicket(company, session, layout, what);
  // The table is searched before the sign-on check, so an unknown name is reported as unknown
  // whether or not the client is signed on.
  const auto rule = company.tables.actions.find(name);
  if (rule == company.tables.actions.end())
    return Refusal(layout, "Unknown action " + name, what + " with " + std::to_string(length) + " bytes: unknown");
  if (!session.SignedOn()) return Refusal(layout, "Sign on first", what + ": refused: not signed on");
  const ActionRule& action = rule->second;
  return ActionReply(layout, action.status, action.kind, action.second, action.message,
                     what + ": " + action.status + action.kind + action.second);
}
