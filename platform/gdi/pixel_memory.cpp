// Pixel memory mapped straight from the kernel, freed with the surface that uses it.
#include "platform/gdi/pixel_memory.h"

#include <sys/mman.h>

#include <cstddef>

#include "platform/base/huge_pages.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// Below this a picture stays on small pages, so a small window does not hold a whole
// huge page it mostly leaves unused.
constexpr size_t kHugePageThreshold = kHugePageSize / 2;

struct Mapping {
  void* start;
  size_t length;
};

const cairo_user_data_key_t kMappingKey{};

void Unmap(void* data) {
  auto* mapping = static_cast<Mapping*>(data);
  munmap(mapping->start, mapping->length);
  delete mapping;
}

// Zeroed memory of at least size bytes; large blocks start on a huge-page boundary and
// cover whole huge pages, so the kernel can back them with huge pages.
Mapping MapZeroed(size_t size) {
  if (size < kHugePageThreshold) {
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return {start == MAP_FAILED ? nullptr : start, size};
  }
  size_t length = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* start = MapHugePages(length);
  return {start, start ? length : 0};
}

}  // namespace

cairo_surface_t* MakeZeroedImageSurface(cairo_format_t format, int32_t width, int32_t height) {
  int stride = cairo_format_stride_for_width(format, width);
  Mapping mapping{nullptr, 0};
  if (stride > 0 && height > 0) mapping = MapZeroed(static_cast<size_t>(stride) * static_cast<size_t>(height));
  // Without a mapping cairo allocates (and clears) the pixels itself, or reports the failure
  // in the surface's status as it does for any image surface.
  if (!mapping.start) return cairo_image_surface_create(format, width, height);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(mapping.start), format, width, height, stride);
  auto* kept = new Mapping(mapping);
  if (cairo_surface_set_user_data(surface, &kMappingKey, kept, Unmap) == CAIRO_STATUS_SUCCESS) return surface;
  // The surface could not take the mapping along: it must not outlive it.
  cairo_surface_destroy(surface);
  Unmap(kept);
  return cairo_image_surface_create(format, width, height);
}

}  // namespace platform
