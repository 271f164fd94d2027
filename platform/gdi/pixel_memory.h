// Image surfaces whose pixels come zeroed from the kernel. A window's picture is large
// (800 x 600 is 1.9 MB): taken page by page its first paint costs hundreds of page faults,
// while on huge pages it costs a handful, and the kernel's zero-fill saves cairo's own.
#pragma once
#include <cairo.h>

#include <cstdint>

namespace platform {

// An image surface of the format and size whose pixels are all zero (black, and wholly
// see-through with alpha). Like cairo_image_surface_create it never returns null: a
// failure is the surface's status.
cairo_surface_t* MakeZeroedImageSurface(cairo_format_t format, int32_t width, int32_t height);

}  // namespace platform
