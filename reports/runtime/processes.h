// Starting other programs from a report: other report programs, scripts and the client, each
// with the connection settings in its own environment (the report's own environment is never
// changed by a start), and sub tasks of the report's own kind.
#pragma once
#include <cstdint>

// Starts the program without waiting, at idle priority, with UserKey, ServerHost and
// TCPPort set; shown normally when `show` is set. The process id, or 0 (no message) when it
// cannot start.
int32_t RunWithEnv(const char* program, const char* commandLine, int32_t show, const char* serverHost,
                   int32_t port, const char* userKey);
// The same environment; shown (show set) or shown without activation; waits and answers the
// exit code. A failed start warns "Cannot create process %s because %s" and answers 1.
int32_t RunAndWait(const char* program, const char* commandLine, int32_t show, const char* serverHost,
                   int32_t port, const char* userKey);
// Starts and waits until the program waits for input (or has ended): its process id, or 0
// after the warning when it cannot start.
int32_t RunWaitIdle(const char* program, const char* commandLine);
// Starts shown; waits and answers the exit code, or with `replace` ends the report with exit
// code 0 once the program has started. A failed start warns and answers 1.
int32_t RunShown(const char* program, const char* commandLine, int32_t replace);

// Starts the sub task `name` (its first 4 characters name the program in the report's
// folder, TARVO) with the words: those 4 characters and the name, blanks turned to "_"; the
// handle of a terminal serial line follows the name after "#". Waits for it unless
// `detached`. Answers 1.
int32_t SpawnSubTask(const char* name, int32_t detached);
