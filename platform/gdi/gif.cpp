// GIF files through giflib: the first picture of a file, placed on the file's logical
// screen, with the transparent colour of its graphic control block see-through. Every
// size and position is checked before pixels are written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/image_codec_library.h"

namespace platform {
namespace {

// A read position over bytes that belong to DecodeGif's caller; nothing is copied. The offset
// never passes bytes.size(), because ReadGifBytes moves it only by what it could copy, and that
// keeps its subtraction from wrapping.
struct GifInput {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

// The read callback handed to giflib, which takes a short count as a failed read, so a truncated
// file ends in an error rather than an overrun. With 10 bytes and offset 8, a request for 5 copies
// 2 and the next one returns 0.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  size_t count = std::min(static_cast<size_t>(std::max(length, 0)), input->bytes.size() - input->offset);
  std::memcpy(out, input->bytes.data() + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

Bitmap Invalid() {
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

// The transparent colour index of a graphic control extension, or none.
int TransparentIndex(int code, const GifByteType* block, int current) {
  // The first byte of a block is its length and the data starts after it; a control block needs
  // four bytes. Other extensions keep the index found so far, while a later control block replaces
  // it, even with "none".
  if (code != GRAPHICS_EXT_FUNC_CODE || !block || block[0] < 4) return current;
  GraphicsControlBlock control;
  if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK) return current;
  return control.TransparentColor;
}

// Skips an extension's remaining blocks; answers the transparent index it carries.
bool ReadExtension(GifFileType* gif, int& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  transparent = TransparentIndex(code, block, transparent);
  // The chain must be read to its end, where giflib hands back null, or the next DGifGetRecordType
  // would start in the middle of the extension.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

// The picture's pixels, rows in display order (interlaced files store them in four passes).
bool ReadIndices(GifFileType* gif, int32_t width, int32_t height, std::vector<GifPixelType>& indices) {
  indices.assign(static_cast<size_t>(width) * height, 0);
  auto row = [&](int32_t y) { return indices.data() + static_cast<size_t>(y) * width; };
  if (!gif->Image.Interlace) {
    for (int32_t y = 0; y < height; ++y)
      if (DGifGetLine(gif, row(y), width) != GIF_OK) return false;
    return true;
  }
  // For a height of 10 the file's lines land on rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  // A pass whose start is beyond a small picture's height reads nothing.
  constexpr int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < height; y += kStep[pass])
      if (DGifGetLine(gif, row(y), width) != GIF_OK) return false;
  return true;
}

Bitmap ReadFirstPicture(GifFileType* gif) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return Invalid();
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif, transparent)) return Invalid();
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return Invalid();
    break;
  }
  // The descriptor has to be read before gif->Image describes this picture. Its own colour map
  // goes before the file's shared one.
  if (DGifGetImageDesc(gif) != GIF_OK) return Invalid();
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || frame.Width <= 0 || frame.Height <= 0 || int64_t{frame.Width} * frame.Height > kMaxBitmapPixels)
    return Invalid();
  std::vector<GifPixelType> indices;
  if (!ReadIndices(gif, frame.Width, frame.Height, indices)) return Invalid();

  // The logical screen, when it is usable; else the picture alone.
  bool on_screen = gif->SWidth > 0 && gif->SHeight > 0 && int64_t{gif->SWidth} * gif->SHeight <= kMaxBitmapPixels;
  int32_t width = on_screen ? gif->SWidth : frame.Width, height = on_screen ? gif->SHeight : frame.Height;
  int32_t left = on_screen ? frame.Left : 0, top = on_screen ? frame.Top : 0;
  // False when some of the screen stays outside the picture: on a 100-wide screen, a picture 80
  // wide at left 10 leaves 10 columns on either side. Those need alpha even if no colour is
  // transparent.
  bool covers = left <= 0 && top <= 0 && left + frame.Width >= width && top + frame.Height >= height;
  bool alpha = transparent != NO_TRANSPARENT_COLOR || !covers;
  Bitmap bitmap(width, height, 0, alpha);
  if (bitmap.IsEmpty()) return Invalid();
  if (alpha) {
    cairo_t* cr = cairo_create(bitmap.surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(bitmap.surface());
  // Only the overlap of picture and screen is visited. With a screen height of 50 and a picture 20
  // high at top 40, rows 40 to 49 take picture rows 0 to 9.
  for (int32_t y = std::max(0, top); y < std::min(height, top + frame.Height); ++y) {
    uint32_t* out = bitmap.Row(y);
    const GifPixelType* in = indices.data() + static_cast<size_t>(y - top) * frame.Width;
    for (int32_t x = std::max(0, left); x < std::min(width, left + frame.Width); ++x) {
      int index = in[x - left];
      // The pixel keeps the clear value painted above. NO_TRANSPARENT_COLOR is negative, so it
      // matches no index.
      if (index == transparent) continue;
      GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
      out[x] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
  }
  cairo_surface_mark_dirty(bitmap.surface());
  SetLastError(kErrorSuccess);
  return bitmap;
}

}  // namespace

Bitmap Bitmap::DecodeGif(std::span<const uint8_t> bytes) {
  GifInput input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadGifBytes, &error);
  if (!gif) return Invalid();
  Bitmap bitmap = ReadFirstPicture(gif);
  // Reached on success and failure alike, and only after the pixels are written, since the colour
  // maps used for them belong to gif.
  DGifCloseFile(gif, &error);
  return bitmap;
}

}  // namespace platform
