// Feeds arbitrary bytes to one picture reader, chosen when the target is built (READER:
// gif, tiff, jpeg, png or icon), and to the header reads of getdimensions. A reader answers
// a picture or nothing; it never reads outside the bytes. Seeds: fuzz/picture_corpus.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/picture_library.h"
#include "platform/gdi/png.h"
#include "zov/builtins/picture_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
#if defined(READ_GIF)
  platform::Bitmap::DecodeGif(bytes);
#elif defined(READ_TIFF)
  platform::Bitmap::DecodeTiff(bytes);
#elif defined(READ_JPEG)
  platform::Bitmap::DecodeJpeg(bytes);
#elif defined(READ_PNG)
  platform::RgbaImage image;
  platform::DecodePngRgba(bytes, image);
#elif defined(READ_ICON)
  platform::DecodeIcon(bytes, platform::kDefaultIconSize);
  platform::DecodeIcon(bytes, platform::kSmallIconSize);
#endif
  int32_t width = 0, height = 0;
  HeaderPictureSize(platform::kPicturePng, bytes, width, height);
  HeaderPictureSize(platform::kPictureGif, bytes, width, height);
  return 0;
}
