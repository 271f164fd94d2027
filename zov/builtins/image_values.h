// Image values: the bytes of a whole picture file tagged with its format (codes GIF_RV to
// BMP_RV, the picture library's format numbers); scale values, the factors printed
// pictures are drawn at; and icon values. Printing one into the window adds a pixel-image
// or icon item, or changes the window's image scale.
#pragma once
#include <cstdint>
#include <span>

#include "platform/gdi/bitmap.h"
#include "zov/core/value.h"

inline bool IsImageType(int32_t type) { return type >= GIF_RV && type <= BMP_RV; }
inline std::span<const uint8_t> ImageBytes(RV image) {
  const ByteValue* v = AsByte(image);
  return {v->data, static_cast<size_t>(v->length > 0 ? v->length : 0)};
}

// A new image value of the type holding a copy of the bytes.
RV MakeImageValue(int32_t type, std::span<const uint8_t> bytes);

// scale (SCALE_RV) and abscale (ABSCALE_RV).
struct ScaleValue : Value {
  double x;
  double y;
};

// An icon: its picture as straight RGBA rows follows the record.
struct IconValue : Value {
  int32_t width;
  int32_t height;
};
RV MakeIconValue(const platform::Bitmap& icon);

// Start-up registers the printers of image, scale and icon values.
void RegisterImageValuePrinters();
