// The masked stretch copy over the device's key-colour copy, and pictures from memory over
// the picture library's readers.
#include "zov/window/picture_helpers.h"

#include "platform/gdi/picture_library.h"

bool MaskedStretchBlit(platform::DeviceContext& dc, const platform::Bitmap& source, int32_t x, int32_t y,
                       int32_t width, int32_t height, platform::Colour key) {
  if (width <= 0 || height <= 0 || source.IsEmpty()) return false;
  dc.TransparentBitmap(source, {0, 0, source.width(), source.height()}, {x, y, x + width, y + height}, key);
  return true;
}

platform::Bitmap LoadPictureFromMemory(std::span<const uint8_t> bytes) {
  int32_t format = platform::SniffPictureFormat(bytes);
  bool loadable = format == platform::kPictureBmp || format == platform::kPictureJpeg || format == platform::kPictureGif;
  return loadable ? platform::DecodePicture(bytes, format) : platform::Bitmap();
}
