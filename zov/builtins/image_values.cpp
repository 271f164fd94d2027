// Image, scale and icon values printed into the current window. PNG bytes are decoded here
// (an unreadable PNG stops the run), GIF bytes load as a picture that draws itself, and any
// other image goes through the picture library; bytes it cannot read draw nothing.
#include "zov/builtins/image_values.h"

#include <cstring>

#include "platform/gdi/picture_library.h"
#include "platform/gdi/png.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/window/display_list.h"
#include "zov/window/picture_helpers.h"

namespace {

constexpr platform::Colour kWhite = 0xFFFFFF;

uint8_t* IconPixels(IconValue* icon) { return reinterpret_cast<uint8_t*>(icon + 1); }

platform::Bitmap DecodePngOrStop(std::span<const uint8_t> bytes) {
  platform::RgbaImage image;
  platform::PngError error = platform::DecodePngRgba(bytes, image);
  if (error.code != 0) ExecError("PNG error %u: %s", error.code, error.text.c_str());
  return platform::Bitmap::FromRgba(image);
}

// The window printing goes to, or null when it is closing.
OWindow* OpenWindow() {
  OWindow* w = DrawingWindow();
  return (w->flags & kWfClosing) ? nullptr : w;
}

void PrintImage(RV v) {
  std::span<const uint8_t> bytes = ImageBytes(v);
  OWindow* w = OpenWindow();
  if (bytes.empty() || !w) return;
  if (v->type == PNG_RV) {
    AddImageItem(w, DecodePngOrStop(bytes), false, kWhite, ImageSource::kPngDecoder);
  } else if (v->type == GIF_RV) {
    platform::Bitmap picture = LoadPictureFromMemory(bytes);
    if (!picture.IsEmpty()) AddImageItem(w, std::move(picture), false, kWhite, ImageSource::kPictureObject);
  } else if (platform::PictureHandle image = platform::PLMemoryToBitmap(bytes)) {
    AddImageItem(w, std::move(image->bitmap), false, kWhite, ImageSource::kPictureLibrary);
  }
}

// abscale sets the window's image scale; scale multiplies it.
void PrintScale(RV v) {
  OWindow* w = OpenWindow();
  if (!w) return;
  const auto* scale = static_cast<const ScaleValue*>(v);
  bool absolute = v->type == ABSCALE_RV;
  w->image_scale_x = absolute ? scale->x : w->image_scale_x * scale->x;
  w->image_scale_y = absolute ? scale->y : w->image_scale_y * scale->y;
}

void PrintIcon(RV v) {
  OWindow* w = OpenWindow();
  if (!w) return;
  auto* icon = static_cast<IconValue*>(v);
  platform::RgbaImage image{icon->width, icon->height, {}};
  size_t size = static_cast<size_t>(icon->width) * icon->height * 4;
  image.rgba.assign(IconPixels(icon), IconPixels(icon) + size);
  AddIconItem(w, platform::Bitmap::FromRgba(image));
}

}  // namespace

RV MakeImageValue(int32_t type, std::span<const uint8_t> bytes) {
  RV v = MakeByte(bytes.data(), static_cast<int32_t>(bytes.size()));
  v->type = type;
  return v;
}

RV MakeIconValue(const platform::Bitmap& picture) {
  platform::RgbaImage image = picture.ToRgba();
  auto* icon = static_cast<IconValue*>(Alloc(static_cast<int32_t>(sizeof(IconValue) + image.rgba.size())));
  icon->type = ICON_RV;
  icon->width = image.width;
  icon->height = image.height;
  if (!image.rgba.empty()) std::memcpy(IconPixels(icon), image.rgba.data(), image.rgba.size());
  return icon;
}

void RegisterImageValuePrinters() {
  for (int32_t type = GIF_RV; type <= BMP_RV; ++type) SetValuePrinter(type, PrintImage);
  SetValuePrinter(ABSCALE_RV, PrintScale);
  SetValuePrinter(SCALE_RV, PrintScale);
  SetValuePrinter(ICON_RV, PrintIcon);
}
