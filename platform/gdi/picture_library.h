// The picture library: converting picture files between formats, their sizes, resizing,
// and decoding them into bitmaps, by the format numbers that scripts' image values carry.
// BMP, JPEG and PNG convert both ways; GIF and TIFF are read; TGA, PICT, WMF, PCX and PGM
// are not read. Each call that makes something answers a handle to it, null on failure;
// what the handle holds stays valid until DeleteImage releases it, which the handle does
// itself when it goes.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace platform {

enum PictureFormat : int32_t {
  kPictureGif = 26,
  kPictureTga = 27,
  kPictureTiff = 28,
  kPicturePict = 29,
  kPictureJpeg = 30,
  kPicturePng = 31,
  kPictureWmf = 32,
  kPicturePcx = 33,
  kPicturePgm = 34,
  kPictureBmp = 35,
};

struct PictureImage {
  std::vector<uint8_t> bytes;  // a converted or resized file
  Bitmap bitmap;               // a decoded picture; what it shows through is its alpha
};

void DeleteImage(PictureImage* image);

struct PictureImageRelease {
  void operator()(PictureImage* image) const { DeleteImage(image); }
};
using PictureHandle = std::unique_ptr<PictureImage, PictureImageRelease>;

// The source file in the target format, in the handle's bytes.
PictureHandle PLConvertImage(std::span<const uint8_t> source, int32_t source_format, int32_t target_format);

// The picture's size in pixels; false, leaving them alone, for a file it cannot read.
bool PLGetImageDimensions(std::span<const uint8_t> bytes, int32_t format, int32_t& width, int32_t& height);

// The picture stretched or shrunk to the size in pixels, in its own format, in the handle's
// bytes.
PictureHandle PLResize(std::span<const uint8_t> bytes, int32_t format, int32_t width, int32_t height);

// The picture of a file of any format the library reads, told by its first bytes, in the
// handle's bitmap.
PictureHandle PLMemoryToBitmap(std::span<const uint8_t> bytes);

// The format a file's first bytes show, of those the library reads; 0 for none.
int32_t SniffPictureFormat(std::span<const uint8_t> bytes);

// The picture of a file in a format the library reads; empty otherwise.
Bitmap DecodePicture(std::span<const uint8_t> bytes, int32_t format);

}  // namespace platform
