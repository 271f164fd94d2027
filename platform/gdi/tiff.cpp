// TIFF files through libtiff, read from memory: the first picture, in any of the layouts
// libtiff turns into RGBA. libtiff's messages are kept quiet and its allocations bounded.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/image_codec_library.h"

namespace platform {
namespace {

// No single allocation libtiff makes for one file may be larger.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t{1} << 28;

struct TiffInput {
  std::span<const uint8_t> bytes;
  toff_t offset = 0;
};

tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t length) {
  auto* input = static_cast<TiffInput*>(handle);
  if (length <= 0 || input->offset >= input->bytes.size()) return 0;
  size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(input->bytes.size() - input->offset));
  std::memcpy(out, input->bytes.data() + input->offset, count);
  input->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TiffInput*>(handle);
  toff_t base = whence == SEEK_CUR ? input->offset : whence == SEEK_END ? input->bytes.size() : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  input->offset = base + offset;
  return input->offset;
}

int CloseTiff(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffInput*>(handle)->bytes.size(); }
int RefuseMap(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

Bitmap Invalid() {
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

// The pixels of an open file as a bitmap; libtiff gives them with alpha premultiplied,
// as cairo keeps them.
Bitmap ReadPicture(TIFF* tif) {
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) return Invalid();
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxBitmapPixels) return Invalid();
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return Invalid();
  std::vector<uint32_t> raster(size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) return Invalid();
  bool alpha = std::any_of(raster.begin(), raster.end(), [](uint32_t p) { return TIFFGetA(p) != 255; });
  Bitmap bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, alpha);
  if (bitmap.IsEmpty()) return Invalid();
  cairo_surface_flush(bitmap.surface());
  const uint32_t* in = raster.data();
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* out = bitmap.Row(static_cast<int32_t>(y));
    for (uint32_t x = 0; x < width; ++x, ++in)
      out[x] = (TIFFGetA(*in) << 24) | (TIFFGetR(*in) << 16) | (TIFFGetG(*in) << 8) | TIFFGetB(*in);
  }
  cairo_surface_mark_dirty(bitmap.surface());
  SetLastError(kErrorSuccess);
  return bitmap;
}

}  // namespace

Bitmap Bitmap::DecodeTiff(std::span<const uint8_t> bytes) {
  TiffInput input{bytes};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  // "m": read through the procedures, never a mapping of the file.
  TIFF* tif = TIFFClientOpenExt("picture", "rm", &input, ReadTiffBytes, RefuseWrite, SeekTiff, CloseTiff, TiffSize,
                                RefuseMap, Unmap, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return Invalid();
  Bitmap bitmap = ReadPicture(tif);
  TIFFClose(tif);
  return bitmap;
}

}  // namespace platform
