// Plain values of the drawing layer: colours, points, rectangles, pens, brushes, modes.
// Numbers that programs pass around keep the values the suite's programs were written for.
#pragma once
#include <cstdint>

#include "platform/base/geometry.h"

namespace platform {

// A colour as red + green * 256 + blue * 65536.
using Colour = uint32_t;

constexpr Colour MakeColour(uint32_t red, uint32_t green, uint32_t blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
constexpr uint32_t RedOf(Colour c) { return c & 0xFF; }
constexpr uint32_t GreenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueOf(Colour c) { return (c >> 16) & 0xFF; }

// Pen styles.
enum : int32_t {
  kPsSolid = 0,
  kPsDash = 1,
  kPsDot = 2,
  kPsDashDot = 3,
  kPsDashDotDot = 4,
  kPsNull = 5,
  kPsInsideFrame = 6,
};

// Brush styles and hatches.
enum : int32_t {
  kBsSolid = 0,
  kBsHollow = 1,
  kBsHatched = 2,
};
enum : int32_t {
  kHsHorizontal = 0,
  kHsVertical = 1,
  kHsFDiagonal = 2,
  kHsBDiagonal = 3,
  kHsCross = 4,
  kHsDiagCross = 5,
};

// Binary raster operations of pens and brushes, 1 (black) to 16 (white).
enum : int32_t {
  kR2Black = 1,
  kR2NotMergePen = 2,
  kR2MaskNotPen = 3,
  kR2NotCopyPen = 4,
  kR2MaskPenNot = 5,
  kR2Not = 6,
  kR2XorPen = 7,
  kR2NotMaskPen = 8,
  kR2MaskPen = 9,
  kR2NotXorPen = 10,
  kR2Nop = 11,
  kR2MergeNotPen = 12,
  kR2CopyPen = 13,
  kR2MergePenNot = 14,
  kR2MergePen = 15,
  kR2White = 16,
};

// Ternary raster operations used for bitmaps.
enum : uint32_t {
  kSrcCopy = 0x00CC0020,
  kSrcPaint = 0x00EE0086,
  kSrcAnd = 0x008800C6,
  kSrcInvert = 0x00660046,
  kDstInvert = 0x00550009,
  kBlackness = 0x00000042,
  kWhiteness = 0x00FF0062,
};

// Background modes.
enum : int32_t {
  kTransparent = 1,
  kOpaque = 2,
};

// Text alignment bits.
enum : uint32_t {
  kTaLeft = 0,
  kTaTop = 0,
  kTaUpdateCp = 1,
  kTaRight = 2,
  kTaCenter = 6,
  kTaBottom = 8,
  kTaBaseline = 24,
};

// Polygon fill modes.
enum : int32_t {
  kAlternate = 1,
  kWinding = 2,
};

// Graphics modes: only the advanced mode honours the world transform.
enum : int32_t {
  kGmCompatible = 1,
  kGmAdvanced = 2,
};

struct Pen {
  int32_t style = kPsSolid;
  int32_t width = 0;  // pixels; 0 draws one pixel wide
  Colour colour = 0;
};

struct Brush {
  int32_t style = kBsSolid;
  Colour colour = 0;
  int32_t hatch = 0;
};

// x' = m11 * x + m21 * y + dx;  y' = m12 * x + m22 * y + dy.
struct Transform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

}  // namespace platform
