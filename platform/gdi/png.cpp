// The PNG reader and writer, over libpng's simplified interface, which reports a damaged
// file as a message rather than by jumping out of the reader.
#include "platform/gdi/png.h"

#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/image_codec_library.h"

namespace platform {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngHeaderSize = 33;  // the signature and the IHDR chunk

// The numbers scripts see for a file too short or not a PNG at all; any other failure
// is number 1 with the reader's own message.
constexpr uint32_t kErrorTooShort = 27;
constexpr uint32_t kErrorSignature = 28;
constexpr uint32_t kErrorDamaged = 1;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Whether every chunk up to the end chunk lies inside the bytes. libpng allocates what a
// chunk's length claims before it reads the chunk, so a few bytes could make it allocate
// and clear hundreds of megabytes.
bool ChunksInside(std::span<const uint8_t> bytes) {
  constexpr size_t kChunkOverhead = 12;  // length, type and CRC
  size_t at = sizeof kPngSignature;
  while (bytes.size() - at >= kChunkOverhead) {
    uint32_t length = BigEndian32(&bytes[at]);
    if (length > bytes.size() - at - kChunkOverhead) return false;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
    at += kChunkOverhead + length;
  }
  return true;
}

std::vector<uint8_t> EncodeBuffer(const uint8_t* pixels, int32_t width, int32_t height, uint32_t format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  // Room for the file however little the pixels compress, so that they are compressed once.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace

PngError DecodePngRgba(std::span<const uint8_t> bytes, RgbaImage& out) {
  if (bytes.size() < kPngHeaderSize) return {kErrorTooShort, "PNG file is smaller than a PNG header"};
  if (std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    return {kErrorSignature, "incorrect PNG signature, it's no PNG or corrupted"};
  if (!ChunksInside(bytes)) return {kErrorDamaged, "a chunk is longer than the file"};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {kErrorDamaged, image.message};
  if (int64_t{image.width} * image.height > kMaxBitmapPixels) {
    png_image_free(&image);
    return {kErrorDamaged, "the picture is too large"};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {kErrorDamaged, image.message};
  out.width = static_cast<int32_t>(image.width);
  out.height = static_cast<int32_t>(image.height);
  out.rgba = std::move(pixels);
  return {};
}

std::vector<uint8_t> EncodePngRgba(const RgbaImage& image, bool alpha) {
  if (image.width <= 0 || image.height <= 0) return {};
  if (alpha) return EncodeBuffer(image.rgba.data(), image.width, image.height, PNG_FORMAT_RGBA);
  std::vector<uint8_t> rgb;
  rgb.reserve(image.rgba.size() / 4 * 3);
  for (size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
  return EncodeBuffer(rgb.data(), image.width, image.height, PNG_FORMAT_RGB);
}

Bitmap Bitmap::DecodePng(std::span<const uint8_t> bytes) {
  RgbaImage image;
  if (DecodePngRgba(bytes, image).code != 0) {
    SetLastError(kErrorInvalidData);
    return Bitmap();
  }
  SetLastError(kErrorSuccess);
  return FromRgba(image);
}

std::vector<uint8_t> Bitmap::EncodePng() const { return EncodePngRgba(ToRgba(), HasAlpha()); }

}  // namespace platform
