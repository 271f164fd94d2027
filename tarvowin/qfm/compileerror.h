// How the form compile fails: the compile error box, which ends the client, the parser's
// error report, and the assertion box of the parser's consistency checks.
#pragma once
#include <cstdint>

// Shows the message with the file being read, its line and the current line's text as far
// as it was read, in the box "TARVO 3/ZEPT/QFM MAJOR ERROR - Contact ...", then ends the
// client with exit code 1.
[[noreturn]] void CompileError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A parser message ("syntax error") as "?Line N, message".
[[noreturn]] void ReportParseError(const char* message);
// When the condition is 0: the box "Tabrix Assert failed" titled "Serious Error"; the
// compile goes on.
void TabrixAssert(int32_t condition);
