// Encoding of the start-up information handed to a child.
#include "platform/processes/handover.h"

#include <cstdio>

namespace platform {

// Writes the six fields as decimal numbers separated by blanks, in the order DecodeStartupInfo
// reads them; the longest text, 64 characters, fits the buffer.
std::string EncodeStartupInfo(const StartupInfo& info) {
  char text[96];
  std::snprintf(text, sizeof text, "%u %u %d %d %d %d", unsigned(info.flags), unsigned(info.show), int(info.x),
                int(info.y), int(info.width), int(info.height));
  return text;
}

std::optional<StartupInfo> DecodeStartupInfo(std::string_view text) {
  // sscanf needs a terminating null, which a string_view need not have.
  std::string copy(text);
  unsigned flags = 0, show = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Fewer than six numbers give nullopt, not a half-filled StartupInfo.
  if (std::sscanf(copy.c_str(), "%u %u %d %d %d %d", &flags, &show, &x, &y, &width, &height) != 6)
    return std::nullopt;
  return StartupInfo{uint32_t(flags), uint16_t(show), x, y, width, height};
}

}  // namespace platform
