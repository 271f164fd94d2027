// The picture library over the readers and writers of each format.
#include "platform/gdi/picture_library.h"

#include <cstring>

namespace platform {
namespace {

// What JPEG files are written at: good enough for photographs and scanned documents.
constexpr int32_t kJpegQuality = 90;
constexpr Colour kWhite = 0xFFFFFF;

// The length is passed in because the TIFF signatures hold a zero byte, where strlen would stop.
// Testing the size first keeps memcmp from reading past a short or empty file.
bool StartsWith(std::span<const uint8_t> bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// The file of a picture in a format the library writes; empty for the others. Formats
// without transparency get the picture laid on white, as on paper.
std::vector<uint8_t> EncodePicture(const Bitmap& picture, int32_t format) {
  switch (format) {
    case kPicturePng: return picture.EncodePng();
    case kPictureJpeg: return picture.EncodeJpeg(kJpegQuality);
    case kPictureBmp: return picture.HasAlpha() ? picture.Opaque(kWhite).EncodeBmp() : picture.EncodeBmp();
    // GIF and TIFF end here although DecodePicture reads them, so PLResize on a GIF decodes and
    // scales it, then answers null.
    default: return {};
  }
}

// Empty bytes stand for a failed or unsupported encoding, so callers pass EncodePicture's result
// straight in without testing it.
PictureHandle WithBytes(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  PictureHandle handle(new PictureImage);
  handle->bytes = std::move(bytes);
  return handle;
}

}  // namespace

// PictureHandle's deleter calls this too, so a pointer a handle still owns must be released from
// it first, or it is deleted twice.
void DeleteImage(PictureImage* image) { delete image; }

int32_t SniffPictureFormat(std::span<const uint8_t> bytes) {
  if (StartsWith(bytes, "BM", 2)) return kPictureBmp;
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return kPicturePng;
  if (StartsWith(bytes, "\xFF\xD8\xFF", 3)) return kPictureJpeg;
  if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return kPictureGif;
  if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4)) return kPictureTiff;
  // No PictureFormat is 0, so DecodePicture takes it to its default case and PLMemoryToBitmap
  // answers null.
  return 0;
}

Bitmap DecodePicture(std::span<const uint8_t> bytes, int32_t format) {
  switch (format) {
    case kPictureBmp: return Bitmap::DecodeBmp(bytes);
    case kPicturePng: return Bitmap::DecodePng(bytes);
    case kPictureJpeg: return Bitmap::DecodeJpeg(bytes);
    case kPictureGif: return Bitmap::DecodeGif(bytes);
    case kPictureTiff: return Bitmap::DecodeTiff(bytes);
    default: return Bitmap();
  }
}

PictureHandle PLConvertImage(std::span<const uint8_t> source, int32_t source_format, int32_t target_format) {
  // The caller's format is trusted over the file's first bytes. Equal source and target formats
  // still decode and encode again, so JPEG to JPEG loses some detail.
  Bitmap picture = DecodePicture(source, source_format);
  if (picture.IsEmpty()) return nullptr;
  return WithBytes(EncodePicture(picture, target_format));
}

bool PLGetImageDimensions(std::span<const uint8_t> bytes, int32_t format, int32_t& width, int32_t& height) {
  // The whole picture is decoded just to learn its size, which costs as much as showing it.
  Bitmap picture = DecodePicture(bytes, format);
  if (picture.IsEmpty()) return false;
  width = picture.width();
  height = picture.height();
  return true;
}

PictureHandle PLResize(std::span<const uint8_t> bytes, int32_t format, int32_t width, int32_t height) {
  // Checked before the costly decoding. The product is taken in 64 bits because 65536 x 65536 is
  // 2^32, which overflows int32_t.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels) return nullptr;
  Bitmap picture = DecodePicture(bytes, format);
  if (picture.IsEmpty()) return nullptr;
  return WithBytes(EncodePicture(picture.Scaled(width, height), format));
}

PictureHandle PLMemoryToBitmap(std::span<const uint8_t> bytes) {
  Bitmap picture = DecodePicture(bytes, SniffPictureFormat(bytes));
  if (picture.IsEmpty()) return nullptr;
  PictureHandle handle(new PictureImage);
  handle->bitmap = std::move(picture);
  return handle;
}

}  // namespace platform
