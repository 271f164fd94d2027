// Handing a key and a document to a running desktop client (drill-down). One hand-off name
// names three things: the semaphore the client owns (one unit, maximum one), the 268-byte
// block "<name>_SHARED" that carries the request, and the registered window message the
// client answers by reading the block. When no client takes the request within two
// seconds, the user is asked whether to start a new client with the keys on its command line.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/window/messages.h"

constexpr uint32_t kDrillBlockSize = 268;

struct DrillRequest {
  std::string key;
  std::string second_key;      // empty when there is none
  std::string client_command;  // the client's command line after the program folder
  std::string handoff_name;    // empty: straight to the question
  std::string document;
  uint32_t flags = 0;
};

// The block as the client reads it, zero-padded: the key at 0 and the second key at 32 (at
// most 31 characters each), the document at 64 (at most 199), the flags word at 264.
std::array<uint8_t, kDrillBlockSize> DrillBlock(const DrillRequest& request);

// Whether a request is handed off at all: its key starts with a printable character above
// the blank, and neither key holds a double quote or a control character, which could not
// travel in quotes on a command line.
bool HandsOff(const DrillRequest& request);

// The new client's command line: the program folder (Windows form, no trailing separator),
// a backslash and the client command, then each key in double quotes; at most 259
// characters. The program's part is quoted when the folder holds blanks.
std::string ClientCommandLine(const std::string& program_folder, const DrillRequest& request);

// Hands the request to a running client, or asks the user (in a box that `owner` owns)
// whether to start a new one. Nothing happens for a request that HandsOff refuses.
void HandOff(const DrillRequest& request, platform::HWND owner);
