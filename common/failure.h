// Failure boxes, the fatal and warning routines through which all code reports, and the
// symbolic names of Win32, WinSock and structured-exception codes.
#pragma once
#include <cstdarg>
#include <cstdint>

// Formats the message (cut at 1023 characters), appends "\r\n\n" and extra_text when it is
// given, and shows it in a box with caption and style; answers the box's button. When the
// output socket is set, the text goes to it as one ESC "zovcrash" line instead and the
// answer is 0.
int32_t ReportBox(const char* caption, const char* extra_text, uint32_t style,
                  const char* format, ...) __attribute__((format(printf, 4, 5)));
int32_t ReportBoxV(const char* caption, const char* extra_text, uint32_t style,
                   const char* format, va_list args);

// Shows the fatal box (message, a blank line, the command line) and ends the process with
// exit code 1. The format takes at most two arguments.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the warning box and returns its answer; the caller goes on.
int32_t Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Symbolic name of a Win32 or WinSock error code; never null.
const char* ErrorName(int32_t code);
// ErrorName of the calling thread's last error.
const char* LastErrorName();
// ErrorName of an explicit code that the caller saved earlier.
const char* ErrorNameOf(int32_t code);
// Name of a structured-exception code ("EXCEPTION_ACCESS_VIOLATION"), or "Unknown".
const char* ExceptionName(uint32_t code);

// Whom to call and how, as the failure captions name it (a build setting).
const char* SupportContact();

// The process-wide socket that the interpreter's output goes to when it serves a client
// (-1: none). While it is set, failure boxes are sent to it instead of shown.
void SetOutputSocket(int32_t socket);
int32_t OutputSocket();
