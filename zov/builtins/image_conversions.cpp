// Image value builtins that wrap, copy, measure, convert, resize and make transparent
// through the picture library and the PNG reader. A picture the library cannot read is the
// builtin's failure, never a run-time error, except where a failed conversion always was.
#include "zov/builtins/image_conversions.h"

#include <cstdio>
#include <cstring>

#include "platform/gdi/metafile.h"
#include "platform/gdi/picture_library.h"
#include "platform/gdi/png.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/picture_bytes.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/twids.h"

namespace {

// Evaluates one operand, checks its type and builds a fresh picture value from bytes, decoded
// pixels or a converted picture. Format conversions and most resizing go through the picture
// library, while resizing a PNG and changing its alpha decode to RGBA, alter the pixels and encode
// again. Picture bytes are viewed in place inside the source value, so that value must outlive the
// read: builtins that allocate while still reading it hold it with Protect and let go through
// Unprotect1 once the result exists. Sizes cross between twids and pixels through the drawing
// window.
RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }
// The type test has to come first, because the order can be read only from a value that really is
// a tuple.
bool IsTupleOf(RV v, int32_t order) { return v->type == TUPLE_RV && AsTuple(v)->order == order; }

// The image converted to the target format as a new value, or the failure text.
RV Convert(RV image, int32_t target, const char* failure) {
  // The converted bytes belong to the picture handle, not to the image value, so the image needs
  // no protection when the result is allocated below.
  platform::PictureHandle converted = platform::PLConvertImage(ImageBytes(image), image->type, target);
  if (!converted) return MakeString(failure);
  return MakeImageValue(target, converted->bytes);
}

// The value comes back unprotected. That suits callers that hand it straight to the library and
// allocate nothing before the library has finished with it.
RV EvalImageOfType(Operand* operand, int32_t type, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != type) ArgumentError(operand, message);
  return v;
}

// The format must take a string, an int, an unsigned and a string, in that order: file, line,
// error code and error text.
[[noreturn]] void PngFailure(Operand* operand, const char* format, const platform::PngError& error) {
  ExecError(format, operand->file, operand->line, error.code, error.text.c_str());
}

// A PNG that cannot be decoded answers why, as text.
RV ResizePng(Operand* operand, RV image, int32_t width, int32_t height) {
  platform::RgbaImage pixels;
  // Decoding comes before the size check, so an unreadable PNG answers text even when the
  // requested size is also unusable.
  platform::PngError error = platform::DecodePngRgba(ImageBytes(image), pixels);
  if (error.code != 0) {
    char message[512];
    std::snprintf(message, sizeof message, "%s line %d, resizeimage PNG error %u: %s", operand->file, operand->line,
                  error.code, error.text.c_str());
    return MakeString(message);
  }
  // The stretch fails for a size that is not positive, or too large to hold.
  bool fits = width > 0 && height > 0 && int64_t{width} * height <= platform::kMaxBitmapPixels;
  platform::Bitmap resized = fits ? platform::Bitmap::FromRgba(pixels).Scaled(width, height) : platform::Bitmap();
  if (resized.IsEmpty())
    ExecError("%s line %d, resizeimage StretchDIBits %s", operand->file, operand->line, "ERROR_INVALID_PARAMETER");
  std::vector<uint8_t> bytes = platform::EncodePngRgba(resized.ToRgba(), true);
  // An empty encoding carries no error of its own, so code 1 and a fixed text stand in for the
  // decoder's.
  if (bytes.empty()) PngFailure(operand, "%s line %d, resizeimage PNG error %u: %s\n", {1, "the PNG could not be written"});
  return MakeImageValue(PNG_RV, bytes);
}

// A new image value of the type with a copy of a byte value's or a mapped file's bytes.
RV WrapBytes(Operand* operand, int32_t type) {
  // The span below points into this value or its mapping, so it stays protected until the new
  // value has its copy.
  RV v = Protect(EvalOperand(operand));
  std::span<const uint8_t> bytes;
  if (v->type == BYTE_RV) {
    // An image value is a byte value with another type number, so the same accessor serves both.
    bytes = ImageBytes(v);
  } else if (v->type == FILEMAP_RV) {
    auto* map = static_cast<FileMapValue*>(v);
    // A map without a view leaves the span empty, and the result is an empty image of the
    // requested type.
    if (map->view) bytes = {static_cast<const uint8_t*>(map->view), map->size};
  } else {
    ArgumentError(operand, "b2xxx requires byte or file rv");
  }
  return Unprotect1(MakeImageValue(type, bytes));
}

}  // namespace

RV B2GifNode(Operand* operand, Operand*) { return WrapBytes(operand, GIF_RV); }
RV B2TgaNode(Operand* operand, Operand*) { return WrapBytes(operand, TGA_RV); }
RV B2TifNode(Operand* operand, Operand*) { return WrapBytes(operand, TIFF_RV); }
RV B2PicNode(Operand* operand, Operand*) { return WrapBytes(operand, PICT_RV); }
RV B2JpgNode(Operand* operand, Operand*) { return WrapBytes(operand, JPEG_RV); }
RV B2PngNode(Operand* operand, Operand*) { return WrapBytes(operand, PNG_RV); }
RV B2WmfNode(Operand* operand, Operand*) { return WrapBytes(operand, WEMF_RV); }
RV B2PcxNode(Operand* operand, Operand*) { return WrapBytes(operand, PCX_RV); }

RV B2EmfNode(Operand* operand, Operand*) {
  // Wrapping comes first so that byte and mapped file operands are handled alike; the check then
  // reads the copy, and a rejected copy never reaches the program.
  RV v = WrapBytes(operand, EMF_RV);
  // Bytes that are no metafile would otherwise be read as one by every later use.
  if (!platform::ReadMetafileHeader(ImageBytes(v)))
    ExecError("%s line %d, b2emf invalid metafile", operand->file, operand->line);
  return v;
}
RV B2PgmNode(Operand* operand, Operand*) { return WrapBytes(operand, PGM_RV); }
RV B2BmpNode(Operand* operand, Operand*) { return WrapBytes(operand, BMP_RV); }

RV Image2ByteNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (!IsImageType(v->type)) ArgumentError(operand, "image2byte requires image rv");
  std::span<const uint8_t> bytes = ImageBytes(v);
  // The bytes are copied before the protection of their source ends, because the inner call runs
  // first.
  return Unprotect1(MakeByte(bytes.data(), static_cast<int32_t>(bytes.size())));
}

RV GetDimensionsNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsImageType(v->type)) ArgumentError(operand, "getdimensions requires an image rv");
  int32_t width = 0, height = 0;
  bool from_header = v->type == PNG_RV || v->type == GIF_RV;
  // PNG and GIF sizes are read from the header; the other formats are measured by the library.
  bool known = from_header ? HeaderPictureSize(v->type, ImageBytes(v), width, height)
                           : platform::PLGetImageDimensions(ImageBytes(v), v->type, width, height);
  // A picture that cannot be measured answers a size of zero by zero rather than an error, and
  // this also clears anything a failed call left behind.
  if (!known) width = height = 0;
  OWindow* w = DrawingWindow();
  // The tuple is protected because each integer appended to it is a new value.
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(PixelsToTwidsX(w, width)));
  AppendValue(t, MakeInteger(PixelsToTwidsY(w, height)));
  return Unprotect1(t);
}

RV Bmp2JpgNode(Operand* operand, Operand*) {
  return Convert(EvalImageOfType(operand, BMP_RV, "bmp2jpg requires bmp rv"), JPEG_RV,
                 "bmp2jpg could not convert to bmp");
}

RV Jpg2BmpNode(Operand* operand, Operand*) {
  return Convert(EvalImageOfType(operand, JPEG_RV, "jpg2bmp requires jpg rv"), BMP_RV,
                 "jpg2bmp could not convert to bmp");
}

RV Png2BmpNode(Operand* operand, Operand*) {
  return Convert(EvalImageOfType(operand, PNG_RV, "png2bmp requires png rv"), BMP_RV,
                 "png2bmp could not convert to bmp");
}

RV Image2BmpNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsImageType(v->type)) ArgumentError(operand, "image2bmp requires image rv");
  // A BMP is answered as the very same value, not a copy.
  if (v->type == BMP_RV) return v;
  return Convert(v, BMP_RV, "image2bmp could not convert to bmp");
}

// The given BMP value is never changed: the library reads its colours as they are.
RV Bmp2PngNode(Operand* operand, Operand*) {
  RV v = EvalImageOfType(operand, BMP_RV, "bmp2png requires bmp rv");
  platform::PictureHandle converted = platform::PLConvertImage(ImageBytes(v), BMP_RV, PNG_RV);
  // Unlike the other conversions, which answer the failure text as a string, this one raises an
  // argument error.
  if (!converted) ArgumentError(operand, "bmp2png could not convert to png");
  return MakeImageValue(PNG_RV, converted->bytes);
}

RV ResizeImageNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (!IsTupleOf(v, 3)) ArgumentError(operand, "resizeimage requires tuple of order 3");
  // The three elements are reached through the tuple, so protecting the tuple covers them too.
  RV image = Element(v, 0), width = Element(v, 1), height = Element(v, 2);
  if (!IsImageType(image->type)) ArgumentError(operand, "resizeimage requires image as arg 1");
  if (width->type != REF_RV) ArgumentError(operand, "resizeimage ref width as arg 2");
  if (height->type != REF_RV) ArgumentError(operand, "resizeimage ref height as arg 3");
  if (ImageBytes(image).empty()) return Unprotect1(v);
  OWindow* w = DrawingWindow();
  // The program gives the size in twids, so the same numbers can yield different pixel counts when
  // the window's resolution or zoom differs.
  int32_t pixels_wide = TwidsToPixelsX(w, IntegerOf(width)), pixels_high = TwidsToPixelsY(w, IntegerOf(height));
  if (image->type == PNG_RV) return Unprotect1(ResizePng(operand, image, pixels_wide, pixels_high));
  platform::PictureHandle resized = platform::PLResize(ImageBytes(image), image->type, pixels_wide, pixels_high);
  if (!resized) return Unprotect1(v);
  return Unprotect1(MakeImageValue(image->type, resized->bytes));
}

RV MakeTransparentNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (!IsTupleOf(v, 3)) ArgumentError(operand, "maketransparent requires tuple of order 3");
  RV image = Element(v, 0), colour = Element(v, 1), alpha = Element(v, 2);
  if (image->type != PNG_RV) ArgumentError(operand, "maketransparent requires png image as arg 1");
  bool colour_ok = IsTupleOf(colour, 3);
  // The loop condition stops at the first mismatch and never indexes a value that is not a
  // 3-tuple.
  for (int32_t i = 0; colour_ok && i < 3; ++i) colour_ok = Element(colour, i)->type == REF_RV;
  if (!colour_ok) ArgumentError(operand, "maketransparent requires colour 3-tuple as 2nd arg");
  if (alpha->type != REF_RV) ArgumentError(operand, "maketransparent requires ref value as arg 3");
  // An empty image is answered as it stands, before the decoder could reject it and stop the run.
  if (ImageBytes(image).empty()) return Unprotect1(image);

  platform::RgbaImage pixels;
  platform::PngError error = platform::DecodePngRgba(ImageBytes(image), pixels);
  if (error.code != 0) PngFailure(operand, "%s line %d, maketransparent PNG error %u: %s", error);
  uint8_t least[3];
  // Only the low eight bits survive: 256 becomes 0 and -1 becomes 255. The new alpha is narrowed
  // the same way.
  for (int32_t i = 0; i < 3; ++i) least[i] = static_cast<uint8_t>(IntegerOf(Element(colour, i)));
  auto new_alpha = static_cast<uint8_t>(IntegerOf(alpha));
  // Each step covers one pixel of four bytes: red, green, blue, alpha.
  for (size_t at = 0; at < pixels.rgba.size(); at += 4) {
    uint8_t* p = &pixels.rgba[at];
    // The colour is a lower bound, not an exact match. With (250, 250, 250), a pixel (255, 252,
    // 250) takes the new alpha, while (255, 249, 255) keeps its own because green falls short.
    // Colour bytes are left alone, and a colour of (0, 0, 0) matches every pixel.
    if (p[0] >= least[0] && p[1] >= least[1] && p[2] >= least[2]) p[3] = new_alpha;
  }
  std::vector<uint8_t> bytes = platform::EncodePngRgba(pixels, true);
  if (bytes.empty()) PngFailure(operand, "%s line %d, maketransparent PNG error %u: %s\n", {1, "the PNG could not be written"});
  return Unprotect1(MakeImageValue(PNG_RV, bytes));
}
