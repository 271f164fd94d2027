// The server's log: one line per event on standard output, whole lines from every thread.
#pragma once
#include <string>

// Writes "YYYY-MM-DD HH:MM:SS text" as one line and flushes it.
void LogLine(const std::string& text);
