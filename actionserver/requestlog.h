// The server's log: one line per event on standard output, whole lines from every thread,
// in the order they were logged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dbfiles/failure.h"

// Queues "YYYY-MM-DD HH:MM:SS text" as one line; queued lines are written within a few
// milliseconds. Texts from clients reach the log inside the text, so every byte outside
// printable ASCII is written as \xHH and a backslash as \\: no client text can end the line
// or forge another one.
void LogLine(const std::string& text);
// Writes every line queued so far before it returns: for lines that must reach the log
// before the server answers or stops.
void FlushLog();

// "YYYY-MM-DD HH:MM:SS" of the present second in UTC, as the log and the notes stamp lines;
// valid in the calling thread until its next call.
const char* UtcStamp();

// A failure of the database files as the log and the operator see it, its system error
// named.
std::string FailureText(const dbfiles::Failure& failure);

// A 56-byte key as the log shows it: quoted, trailing blanks and zero bytes left out.
std::string LoggedKey(const uint8_t* key);

// Bytes from a request as plain text of one line (a name, a note): anything outside
// printable ASCII shown as '?'.
std::string Printable(const uint8_t* bytes, size_t length);
