// Feeds arbitrary bytes to everything that reads a BMP value's headers: the layout check,
// the BMP reader, the quarter turn and the pixel setter. None may read or write outside the
// bytes. Seeds: fuzz/picture_corpus.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/bmp.h"
#include "zov/builtins/picture_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  platform::ReadBmpLayout(bytes);
  platform::Bitmap::DecodeBmp(bytes);
  RotatedBmp(bytes);
  // Pixels at the corners of whatever size the headers claim, and just past them.
  for (int32_t at : {0, 1, 2, 255, 65535, -1}) SetBmpPixel(bytes, at, at, 0x123456);
  if (std::optional<platform::BmpLayout> layout = platform::ReadBmpLayout(bytes))
    SetBmpPixel(bytes, layout->width - 1, layout->height - 1, 0x654321);
  return 0;
}
