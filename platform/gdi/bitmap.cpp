// Bitmap storage: copies, scaling, single pixels, straight RGBA pixels, and files on disk.
#include "platform/gdi/bitmap.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// The stride is in bytes and may exceed width * 4, so the row is found on the byte pointer before
// the cast. y is not checked against the height.
uint32_t* PixelRow(cairo_surface_t* surface, int32_t y) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface));
}

// Writes a whole file; false with the last error set when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Tested before fopen, because "wb" would already have emptied an existing file.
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
  // Saved before fclose, which may change errno.
  int err = errno;
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close. An
  // error from fwrite came first and is kept.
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

}  // namespace

// Undoes cairo's premultiplication, rounding to the nearest value: a stored 64 at alpha 128 gives
// (64 * 255 + 64) / 128 = 128. Alpha 0 keeps no colour and gives black. Without alpha the top byte
// is ignored, as cairo leaves it undefined in RGB24.
Colour StraightColour(uint32_t pixel, bool alpha) {
  uint32_t a = alpha ? pixel >> 24 : 255;
  auto channel = [&](int shift) {
    uint32_t v = (pixel >> shift) & 0xFF;
    return a == 0 ? 0 : (a == 255 ? v : (v * 255 + a / 2) / a);
  };
  return MakeColour(channel(16), channel(8), channel(0));
}

const uint32_t* Bitmap::Row(int32_t y) const { return PixelRow(surface_, y); }
uint32_t* Bitmap::Row(int32_t y) { return PixelRow(surface_, y); }

// When cairo cannot make the surface it returns one in an error state, not null; drawing on it
// does nothing and IsEmpty reports it. The fill is opaque even when the bitmap has alpha.
Bitmap::Bitmap(int32_t width, int32_t height, Colour fill, bool alpha) {
  surface_ = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface_);
  cairo_set_source_rgb(cr, RedOf(fill) / 255.0, GreenOf(fill) / 255.0, BlueOf(fill) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Takes over the caller's reference, which the destructor releases.
Bitmap::Bitmap(cairo_surface_t* surface) : surface_(surface) {}

Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

bool Bitmap::IsEmpty() const { return surface_ == nullptr || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS; }

Bitmap::Bitmap(Bitmap&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  // Moving a bitmap onto itself would otherwise destroy the surface and keep the pointer to it.
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

Bitmap Bitmap::Copy() const {
  if (IsEmpty()) return Bitmap();
  Bitmap copy(width(), height(), 0, HasAlpha());
  cairo_t* cr = cairo_create(copy.surface_);
  // SOURCE replaces the pixels together with their alpha; cairo's default operator would blend
  // them over the opaque black fill.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

Bitmap Bitmap::Opaque(Colour see_through) const {
  if (IsEmpty()) return Bitmap();
  Bitmap opaque(width(), height(), see_through, false);
  // The operator stays at cairo's default, OVER, so see_through shows wherever the picture is
  // transparent.
  cairo_t* cr = cairo_create(opaque.surface_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return opaque;
}

Bitmap Bitmap::Scaled(int32_t width, int32_t height) const {
  if (IsEmpty() || width <= 0 || height <= 0) return Bitmap();
  Bitmap scaled(width, height, 0, HasAlpha());
  cairo_t* cr = cairo_create(scaled.surface_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The scale must be set before the source, because cairo fixes the source to the coordinates in
  // force at that moment. The parameters hide the members, hence this->: from 100 to 50 wide gives
  // 0.5.
  cairo_scale(cr, static_cast<double>(width) / this->width(), static_cast<double>(height) / this->height());
  cairo_set_source_surface(cr, surface_, 0, 0);
  // Pad repeats the edge pixels, so that filtering does not fade the borders.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return scaled;
}

Bitmap Bitmap::FromRgba(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return Bitmap();
  bool alpha = false;
  // Looks at every fourth byte and stops at the first that is not 255; a fully opaque image gets a
  // bitmap without alpha.
  for (size_t i = 3; i < image.rgba.size() && !alpha; i += 4) alpha = image.rgba[i] != 255;
  Bitmap bitmap(image.width, image.height, 0, alpha);
  if (bitmap.IsEmpty()) return Bitmap();
  // Cairo requires a flush before its pixels are touched directly and a mark_dirty after they are
  // changed.
  cairo_surface_flush(bitmap.surface_);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
    uint32_t* out = bitmap.Row(y);
    for (int32_t x = 0; x < image.width; ++x, in += 4) {
      // Cairo keeps colour premultiplied by alpha.
      uint32_t a = in[3];
      // The division rounds down, so a trip through ToRgba can lose a step: 200 at alpha 128 is
      // stored as 100 and comes back as 199.
      out[x] = (a << 24) | ((in[0] * a / 255) << 16) | ((in[1] * a / 255) << 8) | (in[2] * a / 255);
    }
  }
  cairo_surface_mark_dirty(bitmap.surface_);
  return bitmap;
}

RgbaImage Bitmap::ToRgba() const {
  RgbaImage image;
  if (IsEmpty()) return image;
  image.width = width();
  image.height = height();
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  uint8_t* out = image.rgba.data();
  bool alpha = HasAlpha();
  cairo_surface_flush(surface_);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* in = Row(y);
    for (int32_t x = 0; x < image.width; ++x, out += 4) {
      Colour c = StraightColour(in[x], alpha);
      out[0] = static_cast<uint8_t>(RedOf(c));
      out[1] = static_cast<uint8_t>(GreenOf(c));
      out[2] = static_cast<uint8_t>(BlueOf(c));
      out[3] = static_cast<uint8_t>(alpha ? in[x] >> 24 : 255);
    }
  }
  return image;
}

int32_t Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int32_t Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }
bool Bitmap::HasAlpha() const {
  return surface_ && cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
}

// The caller must pass a point inside a bitmap that is not empty; neither is checked here.
Colour Bitmap::PixelAt(int32_t x, int32_t y) const {
  cairo_surface_flush(surface_);
  return StraightColour(PixelRow(surface_, y)[x], HasAlpha());
}

uint32_t Bitmap::AlphaAt(int32_t x, int32_t y) const {
  // Also the answer for a bitmap with no surface, which HasAlpha reports as having no alpha.
  if (!HasAlpha()) return 255;
  cairo_surface_flush(surface_);
  return PixelRow(surface_, y)[x] >> 24;
}

void Bitmap::SetPixel(int32_t x, int32_t y, Colour colour) {
  cairo_surface_flush(surface_);
  // The pixel becomes fully opaque whatever it was before, so the colour needs no premultiplying.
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
  // The leading bytes decide the format and the file's name plays no part. An empty file matches
  // neither test and ends in kErrorInvalidData.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    return DecodePng(bytes);
  }
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

// The encoding is finished before the file is opened, so an empty result leaves an existing file
// untouched.
bool Bitmap::SavePng(const std::string& path) const { return WriteFileBytes(path, EncodePng()); }

bool Bitmap::SaveBmp(const std::string& path) const { return WriteFileBytes(path, EncodeBmp()); }

}  // namespace platform
