// Printing and system operations of report routines, and the run-time flags they set. All
// of it belongs to the report thread.
//
// Report code prints only text: byte 27 (ESC) starts a command line of the output stream
// and is written by the command operations of output.h alone; a 27 that report code prints
// goes out as a blank.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "reports/runtime/channels.h"

struct RuntimeFlags {
  bool printNuls = false;          // NUL bytes are printed, not skipped
  bool checksumChecksOff = false;  // database records are read without checking their sums
  bool endOfFile = false;          // the last channel read met the end of its file
  int32_t keptValue = 0;           // what system call "Z" keeps
};
RuntimeFlags& RtFlags();

// The line end report code prints: CR, LF, 0, 0 as a 4-byte value, low byte first.
constexpr uint32_t kLineEnd = 0x00000A0D;

// The bytes in order; NUL bytes are skipped unless the print-NULs flag is on.
void RtPrintN(std::string_view bytes);
// RtPrintN of a 4-byte value, low byte first.
void RtPrint4(uint32_t value);
// The first `count` bytes of the text (none for a count below 1; at most the text).
void RtPrintCounted(std::string_view text, int32_t count);

// A system operation chosen by the operand's last character; the characters before it, up
// to a NUL, are its text argument, and "S", "Q" and "Z" read the operand's first bytes as
// their number. A result (of "P", "T", "V") is written into `result`, whose size is the
// result size the caller asks for. The report output is flushed first.
//   P  the process id (4 bytes)        T  the local time, "Fri Dec 18 05:01:40 2026"
//   S  sleeps (first byte: seconds)    Q  ends the process (first 4 bytes: exit code)
//   D  database checksums off          A  print NULs on
//   I  clears the end-of-file flag     N  names the report (OutName of the text)
//   Z  keeps the first 4 bytes         0  prints one NUL byte
//   V  one byte that means nothing     H  hangs the serial line up
//   X  runs the text as a shell command with interrupt-kills on (4 bytes: its exit status)
//   E  starts the text as a sub task (4 bytes: 0)
//   anything else: nothing
void RtSysCall(std::string_view operand, std::span<char> result);
