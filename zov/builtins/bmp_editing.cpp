// BMP value builtins: a new white bitmap, one pixel set, a quarter turn. A damaged value is
// left as it is.
#include "zov/builtins/bmp_editing.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/picture_bytes.h"
#include "zov/core/arguments.h"
#include "zov/window/twids.h"

namespace {

// These builtins check the shape and types of their operand and end the run through ArgumentError
// before anything is made or changed. Sizes and positions arrive in twids and become pixels
// through the drawing window. SetPixelNode then writes into the image's own bytes and returns the
// unit value, while RotateNode leaves its image alone and returns a new one.
RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }

}  // namespace

RV NewBitmapNode(Operand* operand, Operand*) {
  auto [arguments, width, height] = Arguments<REF_RV, REF_RV>(operand, "newbitmap");
  OWindow* w = DrawingWindow();
  int32_t pixels_wide = TwidsToPixelsX(w, width), pixels_high = TwidsToPixelsY(w, height);
  // The signs are tested first because two negative sides would give a positive product. The
  // product is taken in 64 bits: 65536 by 65536 could wrap to 0 in 32 bits and pass the limit.
  if (pixels_wide < 0 || pixels_high < 0 || int64_t{pixels_wide} * pixels_high > platform::kMaxBitmapPixels)
    ArgumentError(operand, "newbitmap size out of range");
  return MakeBitmap(pixels_wide, pixels_high);
}

RV SetPixelNode(Operand* operand, Operand*) {
  auto [arguments, image, x, y, colour] = Arguments<BMP_RV, REF_RV, REF_RV, TUPLE_RV>(operand, "setpixel");
  if (AsTuple(colour)->order != 3) ArgumentError(operand, "setpixel - RGB order != 3");
  uint32_t rgb[3];
  for (int32_t i = 0; i < 3; ++i) {
    RV component = Element(colour, i);
    if (component->type != REF_RV) ArgumentError(operand, "setpixel - RGB values must be integers");
    rgb[i] = static_cast<uint32_t>(IntegerOf(component));
  }
  OWindow* w = DrawingWindow();
  // A negative length counts as 0, since cast to size_t it would make an enormous span.
  std::span<uint8_t> bytes(image->data, static_cast<size_t>(std::max(image->length, 0)));
  SetBmpPixel(bytes, TwidsToPixelsX(w, x), TwidsToPixelsY(w, y), platform::MakeColour(rgb[0], rgb[1], rgb[2]));
  return UnitValue;
}

RV RotateNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) ArgumentError(operand, "rotate requires tuple of order 2");
  RV image = Element(v, 0);
  if (!IsImageType(image->type)) ArgumentError(operand, "rotate requires image as arg 1");
  if (Element(v, 1)->type != REF_RV) ArgumentError(operand, "rotate requires ref degrees as arg 2");
  // This comes before the BMP test, so an empty image of another type yields itself and not the
  // message text.
  if (ImageBytes(image).empty()) return image;
  if (image->type != BMP_RV) return MakeString("rotate only supported for BMP images");
  std::optional<std::vector<uint8_t>> rotated = RotatedBmp(ImageBytes(image));
  return rotated ? MakeImageValue(BMP_RV, *rotated) : image;
}
