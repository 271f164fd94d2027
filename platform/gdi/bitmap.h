// Bitmaps: pixel images held as cairo image surfaces, read from and written to BMP and PNG.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace platform {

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
  static Bitmap DecodeBmp(std::span<const uint8_t> bytes);
  static Bitmap DecodePng(std::span<const uint8_t> bytes);

  bool SavePng(const std::string& path) const;
  bool SaveBmp(const std::string& path) const;
  // A 24-bit bottom-up BMP file image.
  std::vector<uint8_t> EncodeBmp() const;

  // An independent copy of the pixels, alpha included.
  Bitmap Copy() const;
  // A copy without the alpha channel; wholly see-through pixels take the colour given.
  Bitmap Opaque(Colour see_through) const;

  bool IsEmpty() const { return surface_ == nullptr; }
  int32_t width() const;
  int32_t height() const;
  bool HasAlpha() const;
  cairo_surface_t* surface() const { return surface_; }

  Colour PixelAt(int32_t x, int32_t y) const;
  // Alpha 0-255 of a pixel; 255 for bitmaps without alpha.
  uint32_t AlphaAt(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Colour colour);

 private:
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace platform
