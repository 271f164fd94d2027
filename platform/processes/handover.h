// What a parent hands its child beside argv, in the child's environment: the whole
// command line as written, and the start-up window position, size and show command.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kCommandLineVariable = "TARVO_COMMAND_LINE";
inline constexpr const char* kStartupInfoVariable = "TARVO_STARTUP_INFO";

// Which fields of StartupInfo are set (Windows' STARTF_ values).
enum : uint32_t { kStartUseShowWindow = 0x1, kStartUseSize = 0x2, kStartUsePosition = 0x4 };

struct StartupInfo {
  uint32_t flags = 0;
  uint16_t show = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

std::string EncodeStartupInfo(const StartupInfo& info);
std::optional<StartupInfo> DecodeStartupInfo(std::string_view text);

}  // namespace platform
