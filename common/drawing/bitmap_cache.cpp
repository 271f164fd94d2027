// The bitmap cache. Only uncompressed Windows BMP files with a 40-byte (or larger) info
// header are taken, as the interpreter and the report viewer always did; the pixels are
// decoded by the drawing layer's BMP reader.
#include "common/drawing/bitmap_cache.h"

#include <vector>

#include "platform/base/arith.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
// Files larger than this are refused rather than read whole.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

std::mutex cache_lock;
BitmapEntry* cache_head = nullptr;

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  platform::FileHandle file = platform::OpenFile(name, platform::kGenericRead, platform::kShareRead,
                                                 platform::kOpenExisting);
  if (file == platform::kInvalidFile) return false;
  int64_t size = platform::FileSize(file);
  uint32_t error = platform::kErrorNotEnoughMemory;
  bool ok = size >= 0 && size <= kMaxFileSize;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    uint32_t done = 0;
    ok = platform::ReadFile(file, bytes.data(), static_cast<uint32_t>(size), &done);
    error = platform::GetLastError();
    bytes.resize(done);
  }
  // Closing succeeds and clears the last error, which must still say why reading failed.
  platform::CloseFile(file);
  if (!ok) platform::SetLastError(error);
  return ok;
}

// The checks of a BMP file the cache accepts: the whole file header with "BM", a whole info
// header that is not the 12-byte core form, and all the bits its header promises.
bool AcceptableBmp(const std::vector<uint8_t>& b) {
  if (b.size() < kFileHeaderSize + kInfoHeaderSize || b[0] != 'B' || b[1] != 'M') return false;
  uint32_t header_size = platform::bytes::GetU32(&b[14]);
  if (header_size == kCoreHeaderSize || header_size < kInfoHeaderSize) return false;
  uint32_t bits_offset = platform::bytes::GetU32(&b[10]);
  uint32_t image_size = platform::bytes::GetU32(&b[34]);
  return uint64_t{bits_offset} + image_size <= b.size();
}

platform::Bitmap LoadBmp(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, bytes)) return {};
  if (!AcceptableBmp(bytes)) {
    platform::SetLastError(platform::kErrorInvalidData);
    return {};
  }
  return platform::Bitmap::DecodeBmp(bytes);
}

// Completes a requested size from the image's own, keeping its aspect ratio.
void CompleteSize(const platform::Bitmap& image, int32_t& width, int32_t& height) {
  if (width == 0 && height == 0) {
    width = image.width();
    height = image.height();
  } else if (width == 0) {
    width = WrapDiv(WrapMul(image.width(), height), image.height());
  } else if (height == 0) {
    height = WrapDiv(WrapMul(image.height(), width), image.width());
  }
}

}  // namespace

BitmapEntry* LoadBitmapCached(const std::string& name) {
  std::lock_guard<std::mutex> lock(cache_lock);
  for (BitmapEntry* e = cache_head; e; e = e->next) {
    if (e->name == name) return e;
  }
  platform::Bitmap image = LoadBmp(name);
  if (image.IsEmpty()) return nullptr;
  auto* entry = new BitmapEntry();
  entry->name = name;
  entry->image = std::move(image);
  entry->next = cache_head;
  cache_head = entry;
  return entry;
}

void DrawBitmap(BitmapEntry* entry, platform::DeviceContext& dc, int32_t x, int32_t y, int32_t width,
                int32_t height) {
  if (!entry) return;
  std::lock_guard<std::mutex> lock(entry->mutex);
  CompleteSize(entry->image, width, height);
  platform::Rect source{0, 0, entry->image.width(), entry->image.height()};
  dc.StretchBitmap(entry->image, source, {x, y, WrapAdd(x, width), WrapAdd(y, height)}, platform::kSrcAnd);
}

int32_t BitmapWidth(BitmapEntry* entry, int32_t width, int32_t height) {
  if (!entry) return 1200;
  std::lock_guard<std::mutex> lock(entry->mutex);
  CompleteSize(entry->image, width, height);
  return width;
}

int32_t BitmapHeight(BitmapEntry* entry, int32_t width, int32_t height) {
  if (!entry) return 1200;
  std::lock_guard<std::mutex> lock(entry->mutex);
  CompleteSize(entry->image, width, height);
  return height;
}
