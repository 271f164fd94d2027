// selvok's console log: one line per event on standard output, "\r\n" at its end.
#pragma once
#include <string_view>

// Writes the text and "\r\n" as one whole line, never interleaved with another thread's;
// control bytes in the text (from a client's request) are written as \xHH.
void Log(std::string_view text);
