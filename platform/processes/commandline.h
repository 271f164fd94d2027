// Windows command lines: one text that the child splits into words itself. Splitting follows
// the C runtime's rules, so a line splits here exactly as a Windows program would split it:
// - the program name (word 0) runs to the first blank or tab outside double quotes; its
//   quotes are dropped and backslashes are plain characters;
// - other words are separated by blanks and tabs outside double quotes; 2n backslashes
//   before a quote give n backslashes and the quote opens or closes a quoted part; 2n+1
//   give n backslashes and a literal quote; "" inside a quoted part is a literal quote;
//   backslashes not before a quote are plain characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view line);

// The inverse: quotes each word only where needed, so SplitCommandLine gives the words back.
std::string QuoteArgument(std::string_view word);
// The word always in double quotes, escaped as QuoteArgument does: backslashes before a quote
// or before the closing quote are doubled, so a word ending in backslashes cannot swallow the
// closing quote and the words after it.
std::string QuoteArgumentAlways(std::string_view word);
std::string QuoteProgramName(std::string_view program);
std::string JoinCommandLine(const std::vector<std::string>& words);

}  // namespace platform
