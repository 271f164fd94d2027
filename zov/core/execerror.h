// Run-time errors: the message goes to the error log and to the error script, then
// the process ends with exit code 1. Messages begin "%s line %d, " where an operand
// names the place.
#pragma once
#include <cstdint>

[[noreturn]] void ExecError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one line to ZovErrorLog.txt; failures to open or write it are ignored.
void AppendErrorLog(const char* message);
// The folder that holds the error log (the user's local application data).
const char* LocalAppDataFolder();

// What the error route reports with: the program's folder (ends in a separator), the
// process command line as the system gave it, and the kept command line. Start-up sets
// them before anything can fail.
void SetRunContext(const char* program_directory, const char* process_command_line,
                   const char* kept_command_line);
const char* ProgramDirectoryPath();
const char* ProcessCommandLine();
const char* KeptCommandLine();
