// Bitmap storage and the PNG side of its files (PNG through cairo's libpng reader and writer).
#include "platform/gdi/bitmap.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/base/lasterror.h"

namespace platform {
namespace {

uint32_t* PixelRow(cairo_surface_t* surface, int32_t y) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface));
}

struct PngReader {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bitmap::Bitmap(int32_t width, int32_t height, Colour fill, bool alpha) {
  surface_ = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_rgb(cr, RedOf(fill) / 255.0, GreenOf(fill) / 255.0, BlueOf(fill) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

Bitmap::Bitmap(cairo_surface_t* surface) : surface_(surface) {}

Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

Bitmap Bitmap::Copy() const {
  if (!surface_) return Bitmap();
  Bitmap copy(width(), height(), 0, HasAlpha());
  cairo_t* cr = cairo_create(copy.surface_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

Bitmap Bitmap::Opaque(Colour see_through) const {
  if (!surface_) return Bitmap();
  Bitmap opaque(width(), height(), see_through, false);
  cairo_t* cr = cairo_create(opaque.surface_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return opaque;
}

int32_t Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int32_t Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }
bool Bitmap::HasAlpha() const {
  return surface_ && cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
}

Colour Bitmap::PixelAt(int32_t x, int32_t y) const {
  cairo_surface_flush(surface_);
  uint32_t pixel = PixelRow(surface_, y)[x];
  uint32_t alpha = HasAlpha() ? pixel >> 24 : 255;
  auto channel = [&](int shift) {
    uint32_t v = (pixel >> shift) & 0xFF;
    return alpha == 0 ? 0 : (alpha == 255 ? v : (v * 255 + alpha / 2) / alpha);
  };
  return MakeColour(channel(16), channel(8), channel(0));
}

uint32_t Bitmap::AlphaAt(int32_t x, int32_t y) const {
  if (!HasAlpha()) return 255;
  cairo_surface_flush(surface_);
  return PixelRow(surface_, y)[x] >> 24;
}

void Bitmap::SetPixel(int32_t x, int32_t y, Colour colour) {
  cairo_surface_flush(surface_);
  PixelRow(surface_, y)[x] = 0xFF000000u | (RedOf(colour) << 16) | (GreenOf(colour) << 8) | BlueOf(colour);
  cairo_surface_mark_dirty(surface_);
}

Bitmap Bitmap::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    SetLastFileError(errno);
    return Bitmap();
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    return DecodePng(bytes);
  }
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

Bitmap Bitmap::DecodePng(std::span<const uint8_t> bytes) {
  PngReader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    SetLastError(kErrorInvalidData);
    return Bitmap();
  }
  SetLastError(kErrorSuccess);
  return Bitmap(surface);
}

bool Bitmap::SavePng(const std::string& path) const {
  if (!surface_) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    SetLastError(status == CAIRO_STATUS_WRITE_ERROR ? kErrorAccessDenied : kErrorNotEnoughMemory);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool Bitmap::SaveBmp(const std::string& path) const {
  std::vector<uint8_t> bytes = EncodeBmp();
  if (bytes.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    SetLastFileError(errno);
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int err = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    SetLastFileError(err);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace platform
