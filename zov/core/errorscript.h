// Starts the error-reporting script "ZovExeErr.zov" for a run-time error, without waiting.
#pragma once

// Runs zov from the program directory with the arguments ZovExeErr.zov, the message,
// "in" and the failing run's command line, each passed as one argument whatever it
// holds. Answers false when the child could not be started.
bool StartErrorScript(const char* program_directory, const char* message, const char* command_line);
