// Icon files (.ico): a directory of images, each a PNG or a bottom-up DIB with an AND
// mask. The reader is bounds-checked: every size and offset is checked against the bytes.
#pragma once
#include <cstdint>
#include <span>

#include "platform/gdi/bitmap.h"

namespace platform {

// The size icons take by default (the system's large icon), and the small icon's.
constexpr int32_t kDefaultIconSize = 32;
constexpr int32_t kSmallIconSize = 16;

// The image of the icon file closest to size x size pixels, scaled to that size when it has
// another, with its transparency as alpha. Empty, with last error 13, when the bytes are not
// an icon file or the chosen image is damaged.
Bitmap DecodeIcon(std::span<const uint8_t> bytes, int32_t size = kDefaultIconSize);

}  // namespace platform
