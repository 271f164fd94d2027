// Reading the little-endian words of picture files (BMP, ICO) from their bytes; callers check
// the bounds before they read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

inline uint32_t ReadLeU16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline uint32_t ReadLeU32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace platform
