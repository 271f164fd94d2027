// Errors found while a script is read and compiled. Each shows the box "Zov Compile Time
// Error" naming the file being read, and ends the process with exit code 1.
#pragma once
#include "zov/core/source.h"

[[noreturn]] void CompileTimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A parser error: the message prefixed with "?Line N, " for the current line.
[[noreturn]] void ReportSyntaxError(const char* message);
// The same for the token that ended at place.
[[noreturn]] void ReportSyntaxErrorAt(const SourcePlace& place, const char* message);
