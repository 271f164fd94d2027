// PNG files through libpng: decoded to and encoded from straight 8-bit RGBA pixels, and the
// reason a file could not be decoded, as a number and a text that scripts are shown.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace platform {

struct PngError {
  uint32_t code = 0;  // 0: decoded
  std::string text;
};

PngError DecodePngRgba(std::span<const uint8_t> bytes, RgbaImage& image);

// An RGBA file, or an RGB file leaving the alpha bytes out; empty when encoding fails.
std::vector<uint8_t> EncodePngRgba(const RgbaImage& image, bool alpha);

}  // namespace platform
