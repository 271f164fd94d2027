// Bitmaps: pixel images held as cairo image surfaces, read from and written to picture files
// (BMP, PNG and JPEG both ways; GIF and TIFF read).
#pragma once
#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace platform {

// Pictures larger than this many pixels are refused rather than allocated: a small
// compressed file can claim a huge picture.
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// Pixels as picture files hold them: red, green, blue and alpha bytes, the colours not
// multiplied by alpha, rows top to bottom.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// The colour of a pixel word as cairo keeps it, no longer premultiplied.
Colour StraightColour(uint32_t pixel, bool alpha);

class Bitmap {
 public:
  Bitmap() = default;
  // A bitmap of the size filled with the colour; alpha keeps a fourth, transparency channel.
  Bitmap(int32_t width, int32_t height, Colour fill = 0, bool alpha = false);
  // Takes over one reference of an image surface.
  explicit Bitmap(cairo_surface_t* surface);
  ~Bitmap();
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Reads a BMP or PNG file, told apart by its first bytes; empty with the last error set.
  static Bitmap Load(const std::string& path);
  // The decoders answer an empty bitmap, with last error 13, for bytes they cannot read.
  static Bitmap DecodeBmp(std::span<const uint8_t> bytes);
  static Bitmap DecodePng(std::span<const uint8_t> bytes);
  static Bitmap DecodeJpeg(std::span<const uint8_t> bytes);
  // The first picture of the file, on its logical screen, its transparent colour see-through.
  static Bitmap DecodeGif(std::span<const uint8_t> bytes);
  // The first picture of the file.
  static Bitmap DecodeTiff(std::span<const uint8_t> bytes);
  static Bitmap FromRgba(const RgbaImage& image);

  bool SavePng(const std::string& path) const;
  bool SaveBmp(const std::string& path) const;
  // The encoders answer the file's bytes, empty when the bitmap is.
  // A 24-bit bottom-up BMP file image; alpha is left out.
  std::vector<uint8_t> EncodeBmp() const;
  // An RGB file, or RGBA when the bitmap has alpha.
  std::vector<uint8_t> EncodePng() const;
  // Quality 1 to 100; alpha is left out.
  std::vector<uint8_t> EncodeJpeg(int32_t quality) const;
  RgbaImage ToRgba() const;

  // An independent copy of the pixels, alpha included.
  Bitmap Copy() const;
  // A copy without the alpha channel; wholly see-through pixels take the colour given.
  Bitmap Opaque(Colour see_through) const;
  // A copy stretched or shrunk to the size, filtered so that shrinking keeps detail.
  Bitmap Scaled(int32_t width, int32_t height) const;

  // Empty also when the pixels could not be had (out of memory, or a size cairo cannot hold).
  bool IsEmpty() const;
  int32_t width() const;
  int32_t height() const;
  bool HasAlpha() const;
  cairo_surface_t* surface() const { return surface_; }

  Colour PixelAt(int32_t x, int32_t y) const;
  // Alpha 0-255 of a pixel; 255 for bitmaps without alpha.
  uint32_t AlphaAt(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Colour colour);
  // Row y of the pixels as cairo keeps them (0xAARRGGBB words, colours premultiplied by
  // alpha); flush the surface before reading.
  const uint32_t* Row(int32_t y) const;
  // The same for writing; mark the surface dirty afterwards.
  uint32_t* Row(int32_t y);

 private:
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace platform
