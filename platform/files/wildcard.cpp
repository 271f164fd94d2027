// Windows file-name pattern matching.
//
// The pattern is first rewritten into the file system's forms, as Windows does before
// matching: '?' becomes "any one character, or none before a dot or the end"; a '*' followed
// by '.' becomes "anything up to the name's last dot"; a '.' followed by '?', '*' or the end
// becomes "a dot, or nothing at the end of the name". The match itself is a table over
// (pattern position, name position), so no pattern can make it slow.
#include "platform/files/wildcard.h"

#include <vector>

#include "platform/base/cp1252.h"

namespace platform {

namespace {
enum class Token { kLiteral, kStar, kStarToLastDot, kOptionalChar, kDotOrEnd };

struct Element {
  Token token;
  char literal;
};

char Fold(char c) { return char(Cp1252Lower(uint8_t(c))); }

std::vector<Element> Rewrite(std::string_view pattern) {
  std::vector<Element> elements;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '?')
      elements.push_back({Token::kOptionalChar, 0});
    else if (c == '*')
      elements.push_back({next == '.' ? Token::kStarToLastDot : Token::kStar, 0});
    else if (c == '.' && (next == '?' || next == '*' || next == '\0'))
      elements.push_back({Token::kDotOrEnd, 0});
    else
      elements.push_back({Token::kLiteral, Fold(c)});
  }
  return elements;
}
}  // namespace

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  std::vector<Element> elements = Rewrite(pattern);
  const size_t n = name.size(), m = elements.size();
  const size_t last_dot = name.rfind('.');
  // matches[i][j]: elements[i..] match name[j..]; filled from the end.
  std::vector<std::vector<char>> matches(m + 1, std::vector<char>(n + 1, 0));
  matches[m][n] = 1;
  for (size_t i = m; i-- > 0;) {
    for (size_t j = n + 1; j-- > 0;) {
      const Element& e = elements[i];
      bool at_end = j == n;
      bool match = false;
      switch (e.token) {
        case Token::kLiteral:
          match = !at_end && Fold(name[j]) == e.literal && matches[i + 1][j + 1];
          break;
        case Token::kStar:
          match = matches[i + 1][j] || (!at_end && matches[i][j + 1]);
          break;
        case Token::kStarToLastDot:
          match = matches[i + 1][j] || (!at_end && j != last_dot && matches[i][j + 1]);
          break;
        case Token::kOptionalChar:
          if (at_end || name[j] == '.')
            match = matches[i + 1][j];
          else
            match = matches[i + 1][j + 1];
          break;
        case Token::kDotOrEnd:
          match = at_end ? matches[i + 1][j] : name[j] == '.' && matches[i + 1][j + 1];
          break;
      }
      matches[i][j] = match;
    }
  }
  return matches[0][0];
}

}  // namespace platform
