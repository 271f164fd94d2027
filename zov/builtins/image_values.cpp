// Image values printed into a window: PNG bytes are decoded here (an unreadable PNG stops
// the run), BMP bytes by the drawing layer's reader; formats no reader here takes are
// skipped, as an image the image library cannot read always was.
#include "zov/builtins/image_values.h"

#include <cstring>
#include <span>

#include "platform/gdi/bitmap.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/execerror.h"
#include "zov/core/printer.h"
#include "zov/window/display_list.h"

namespace {

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngHeaderSize = 33;  // signature and the IHDR chunk

platform::Bitmap DecodePngOrStop(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPngHeaderSize) ExecError("PNG error %u: %s", 27u, "PNG file is smaller than a PNG header");
  if (std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    ExecError("PNG error %u: %s", 28u, "incorrect PNG signature, it's no PNG or corrupted");
  platform::Bitmap pixels = platform::Bitmap::DecodePng(bytes);
  if (pixels.IsEmpty()) ExecError("PNG error %u: %s", 1u, "the PNG data is corrupted or of an unsupported kind");
  return pixels;
}

void PrintImage(RV v) {
  ByteValue* image = AsByte(v);
  if (!image->data || image->length <= 0) return;
  OWindow* w = DrawingWindow();
  if (w->flags & kWfClosing) return;
  std::span<const uint8_t> bytes(image->data, static_cast<size_t>(image->length));
  if (v->type == PNG_RV) {
    AddImageItem(w, DecodePngOrStop(bytes), false, kWhite, true);
    return;
  }
  if (v->type == BMP_RV) {
    platform::Bitmap pixels = platform::Bitmap::DecodeBmp(bytes);
    if (!pixels.IsEmpty()) AddImageItem(w, std::move(pixels), false, kWhite, false);
  }
}

}  // namespace

void RegisterImageValuePrinters() {
  for (int32_t type = GIF_RV; type <= BMP_RV; ++type) SetValuePrinter(type, PrintImage);
}
