// Failure boxes, the fatal and warning routines through which all code reports, and the
// symbolic names of Win32, WinSock and structured-exception codes.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/window/messages.h"

// Formats the message (cut at 1023 characters), appends "\r\n\n" and extra_text when it is
// given, and shows it in a box with caption and style; answers the box's button. The box
// is owned by the box owner (none until one is set); a registered info window is posted
// WM_COMMAND 8999 first, so that it can make way. When the output socket is set, the text
// goes to it as one ESC "zovcrash" line instead and the answer is 0.
int32_t ReportBox(const char* caption, const char* extra_text, uint32_t style,
                  const char* format, ...) __attribute__((format(printf, 4, 5)));
int32_t ReportBoxV(const char* caption, const char* extra_text, uint32_t style,
                   const char* format, va_list args);

// Shows the fatal box (message, a blank line, the command line) and ends the process with
// exit code 1. The format takes at most two arguments.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the warning box and returns its answer; the caller goes on.
int32_t Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The client's forms for a system error: the format takes the error's text first and its
// code second. FatalError2 ends the process with exit code 1; WarningCommandLine returns.
[[noreturn]] void FatalError2(const char* format, int32_t code, const char* text);
int32_t WarningCommandLine(const char* format, int32_t code, const char* text);
// The box "Process Shutdown Advice" (without the command line), then exit code 1.
[[noreturn]] void ShutdownAdvice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Symbolic name of a Win32 or WinSock error code; never null.
const char* ErrorName(int32_t code);
// ErrorName of the calling thread's last error.
const char* LastErrorName();
// ErrorName of an explicit code that the caller saved earlier.
const char* ErrorNameOf(int32_t code);
// Name of a structured-exception code ("EXCEPTION_ACCESS_VIOLATION"), or "Unknown".
const char* ExceptionName(uint32_t code);

// The client's boxes: the window that owns them (its view) and the info window that a
// script registers with the view. 0 clears either.
void SetBoxOwner(platform::HWND owner);
void SetInfoWindow(platform::HWND window);

// Whom to call and how, as the failure captions name it (a build setting).
const char* SupportContact();

// The process-wide socket that the interpreter's output goes to when it serves a client
// (-1: none). While it is set, failure boxes are sent to it instead of shown.
void SetOutputSocket(int32_t socket);
int32_t OutputSocket();
