// The answer policy: reading the rules and matching a caption or text.
#include "platform/window/answer_policy.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/base/cp1252.h"
#include "platform/desktop/locked_file.h"
#include "platform/window/dialog.h"
#include "platform/window/screen_backend.h"

namespace platform {

namespace {

struct ButtonNaming {
  int32_t id;
  const char* name;
  const char* shortName;
};

constexpr ButtonNaming kButtonNames[] = {
    {IDOK, "OK", "ok"},           {IDCANCEL, "Cancel", "cancel"},       {IDABORT, "Abort", "abort"},
    {IDRETRY, "Retry", "retry"},  {IDIGNORE, "Ignore", "ignore"},       {IDYES, "Yes", "yes"},
    {IDNO, "No", "no"},           {IDTRYAGAIN, "Try Again", "tryagain"}, {IDCONTINUE, "Continue", "continue"},
};

std::string Lower(const std::string& text) {
  std::string out = text;
  // The cast to uint8_t keeps characters above 127 from reaching the lookup as negative numbers.
  for (char& c : out) c = static_cast<char>(Cp1252Lower(static_cast<uint8_t>(c)));
  return out;
}

bool GlobMatches(const char* pattern, const char* text) {
  for (; *pattern; ++pattern, ++text) {
    if (*pattern == '*') {
      // Lets the star take zero characters, then one more each round, and tries the rest of the
      // pattern at each place. With "a*c" on "abc", "c" fails against "bc" and then matches "c".
      // The end of the text is tried too, so a closing star matches nothing left.
      for (const char* rest = text;; ++rest) {
        if (GlobMatches(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*text || (*pattern != '?' && *pattern != *text)) return false;
  }
  return !*text;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// "ok | name=value | flag": the button or "open" first, then the values.
std::optional<UnseenAnswer> ParseAnswer(const std::string& answer) {
  UnseenAnswer parsed;
  size_t bar = answer.find('|');
  // With no bar, find gives npos and substr takes the whole answer as the button word.
  std::string word = Lower(Trim(answer.substr(0, bar)));
  if (word == "open") {
    parsed.show = true;
  } else if (!(parsed.button = ButtonByName(word))) {
    return std::nullopt;
  }
  while (bar != std::string::npos) {
    size_t next = answer.find('|', bar + 1);
    // The piece lies between two bars: in "ok | name=Bob | flag" they are at 3 and 14, so 10
    // characters are cut and trimmed to "name=Bob". The values become name=Bob and flag=1; names
    // are lowered, values keep their case.
    std::string piece = Trim(answer.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
    bar = next;
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    if (equals == std::string::npos) parsed.values.emplace_back(Lower(piece), "1");
    else parsed.values.emplace_back(Lower(Trim(piece.substr(0, equals))), Trim(piece.substr(equals + 1)));
  }
  return parsed;
}

std::optional<UnseenAnswer> MatchPolicy(const std::string& caption, const std::string& text) {
  const char* configured = std::getenv("TARVO_BOX_POLICY");
  // The file is opened afresh for each question, so edited rules apply to the next box. An empty
  // variable counts as unset, and a file that cannot be opened yields no lines and so no match.
  std::ifstream file(configured && *configured ? std::string(configured) : DesktopPath("box-policy"));
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    // The arrow is sought after the field word. In "caption Save* => yes" the space is at 7 and
    // the arrow at 14, giving the pattern "save*" and the answer " yes"; a line lacking either is
    // skipped.
    size_t arrow = space == std::string::npos ? space : line.find("=>", space);
    if (arrow == std::string::npos) continue;
    std::string field = line.substr(0, space);
    std::string pattern = Lower(Trim(line.substr(space, arrow - space)));
    const std::string* subject = field == "caption" ? &caption : field == "text" ? &text : nullptr;
    if (!subject || !GlobMatches(pattern.c_str(), Lower(*subject).c_str())) continue;
    // A matching rule whose answer names no known button does not end the search; later lines are
    // still tried.
    if (auto answer = ParseAnswer(line.substr(arrow + 2))) return answer;
  }
  return std::nullopt;
}

}  // namespace

std::string UnseenAnswer::Value(const std::string& name, const std::string& fallback) const {
  std::string found = fallback;
  for (const auto& [key, value] : values) {
    // No early exit, so the last value given wins. The comparison is exact and parsed names are
    // lower case, so callers must ask in lower case.
    if (key == name) found = value;
  }
  return found;
}

std::string ButtonName(int32_t button) {
  for (const ButtonNaming& n : kButtonNames) {
    if (n.id == button) return n.name;
  }
  return "";
}

int32_t ButtonByName(const std::string& name) {
  std::string wanted = Lower(name);
  for (const ButtonNaming& n : kButtonNames) {
    // Two spellings are accepted: "Try Again" lowers to the full name, while "tryagain" matches
    // the short one.
    if (wanted == n.shortName || wanted == Lower(n.name)) return n.id;
  }
  return 0;
}

UnseenAnswer AnswerWhenUnseen(const std::string& caption, const std::string& text) {
  if (DialogsOnScreen()) {
    UnseenAnswer shown;
    shown.show = true;
    return shown;
  }
  // Without a matching rule the default answer is not shown and has button 0, which leaves the
  // choice to the caller.
  return MatchPolicy(caption, text).value_or(UnseenAnswer{});
}

}  // namespace platform
