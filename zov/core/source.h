// The source stack: the script and the files it includes, read a character at a time,
// with the line each level has reached.
#pragma once
#include <cstdint>

// Where a token or an operand stands: its 1-based line and its file.
struct SourcePlace {
  int32_t line;
  const char* file;
};

// The script and at most nine nested includes.
constexpr int32_t kMaxSourceLevels = 10;

// Opens a file as the new top level. A name that starts with a drive ("C:") or a
// separator is used as given; any other is taken from the program directory. Failure is
// a compile-time error.
void OpenSource(const char* name);
// Pushes an included file; more than kMaxSourceLevels levels is a compile-time error.
void IncludeSource(const char* name);
// The next byte as a signed value (bytes 0x80-0xFF come out negative), or -1 at the end of
// the script. An included file that ends returns to the file that included it.
int32_t NextSourceChar();
// Gives back the byte NextSourceChar just returned, so the current file reads it again.
void UnreadSourceChar();
// Counts a newline on the current level.
void CountSourceLine();
// The current file and its 1-based line; the file is null before any is open.
SourcePlace CurrentSourcePlace();
// Closes every level (after a compile).
void CloseAllSources();
