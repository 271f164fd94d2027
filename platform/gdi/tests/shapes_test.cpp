// Lines and shapes on a headless surface, checked pixel by pixel.
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"

using namespace platform;

namespace {

// Draws on small bitmaps through a DeviceContext and checks the result by probing single pixels or
// counting a colour with CountColour. The expected numbers pin down edge rules, such as which
// border pixels belong to a shape and how clipping, transforms and mix modes alter it. Tests that
// select no pen rely on the one a fresh context starts with.
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0x000000;
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

// The right and bottom edges of the area are not counted, so adjoining areas never count a pixel
// twice.
int CountColour(const Bitmap& b, Colour c, const Rect& area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += b.PixelAt(x, y) == c;
  return n;
}

}  // namespace

TEST(Shapes, RectangleOutlineIsInsideRightAndBottomEdges) {
  Bitmap canvas(40, 40, kWhite);
  DeviceContext dc(canvas);
  dc.SelectPen({kPsSolid, 1, kRed});
  dc.SelectBrush({kBsSolid, kBlue, 0});
  dc.Rectangle(10, 10, 20, 30);
  // Probes the corners, edges and inside, then the pixels just beyond: with right = 20 and bottom
  // = 30 the last column drawn is 19 and the last row 29.
  struct Case {
    int x, y;
    Colour want;
  } cases[] = {
      {10, 10, kRed}, {19, 10, kRed}, {10, 29, kRed}, {19, 29, kRed}, {15, 10, kRed}, {19, 20, kRed},
      {11, 11, kBlue}, {18, 28, kBlue}, {15, 20, kBlue},
      {20, 20, kWhite}, {15, 30, kWhite}, {9, 20, kWhite}, {15, 9, kWhite},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas.PixelAt(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(Shapes, NullPenAndHollowBrush) {
  Bitmap canvas(30, 30, kWhite);
  DeviceContext dc(canvas);
  dc.SelectPen({kPsNull, 1, kRed});
  dc.SelectBrush({kBsSolid, kBlue, 0});
  dc.Rectangle(5, 5, 15, 15);
  // Without a pen the fill stops one pixel short on the right and bottom.
  EXPECT_EQ(CountColour(canvas, kBlue, {0, 0, 30, 30}), 9 * 9);
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 30, 30}), 0);

  Bitmap frame(30, 30, kWhite);
  DeviceContext frame_dc(frame);
  frame_dc.SelectPen({kPsSolid, 1, kRed});
  frame_dc.SelectBrush({kBsHollow, kBlue, 0});
  frame_dc.Rectangle(5, 5, 15, 15);
  // A box 10 pixels square has 4 * 10 - 4 = 36 border pixels, the corners being shared between
  // sides.
  EXPECT_EQ(CountColour(frame, kRed, {0, 0, 30, 30}), 36);
  EXPECT_EQ(frame.PixelAt(10, 10), kWhite);
}

TEST(Shapes, LineCoversStartButNotEndPixel) {
  Bitmap canvas(30, 30, kWhite);
  DeviceContext dc(canvas);
  dc.MoveTo(5, 5);
  dc.LineTo(15, 5);
  // Columns 5 to 14 make 10 pixels; leaving out the end point lets joined lines meet without
  // drawing the joint twice.
  EXPECT_EQ(CountColour(canvas, kBlack, {0, 0, 30, 30}), 10);
  EXPECT_EQ(canvas.PixelAt(5, 5), kBlack);
  EXPECT_EQ(canvas.PixelAt(14, 5), kBlack);
  EXPECT_EQ(canvas.PixelAt(15, 5), kWhite);
}

TEST(Shapes, XorPenTwiceRestoresThePicture) {
  Bitmap canvas(50, 50, kWhite);
  DeviceContext dc(canvas);
  dc.SelectBrush({kBsSolid, MakeColour(10, 200, 30), 0});
  dc.Ellipse(3, 3, 40, 30);
  Bitmap before(50, 50);
  DeviceContext copy(before);
  // The copy has to be taken before the xor drawing starts, as it is what the canvas is compared
  // with at the end.
  copy.StretchBitmap(canvas, {0, 0, 50, 50}, {0, 0, 50, 50});

  dc.SetRop2(kR2XorPen);
  dc.SelectPen({kPsSolid, 1, MakeColour(0x80, 0x80, 0x80)});
  dc.SelectBrush({kBsHollow, 0, 0});
  dc.Rectangle(10, 10, 45, 45);
  // This is a corner of the outline. Were it drawn once for each side that meets there, the two
  // xors would cancel and leave white.
  EXPECT_EQ(canvas.PixelAt(10, 44), MakeColour(0x7F, 0x7F, 0x7F));  // white ^ 0x80
  dc.Rectangle(10, 10, 45, 45);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(canvas.PixelAt(x, y), before.PixelAt(x, y)) << x << "," << y;
}

TEST(Shapes, Rop2TruthTable) {
  struct Case {
    int32_t rop;
    uint32_t want;
  } cases[] = {
      {kR2Black, 0x000000},    {kR2White, 0xFFFFFF},      {kR2CopyPen, 0x00FF00},
      {kR2NotCopyPen, 0xFF00FF}, {kR2XorPen, 0x0FF000},   {kR2NotXorPen, 0xF00FFF},
      {kR2Not, 0xF0F0FF},      {kR2Nop, 0x0F0F00},        {kR2MaskPen, 0x000F00},
      {kR2MergePen, 0x0FFF00}, {kR2MaskPenNot, 0x00F000}, {kR2MergeNotPen, 0xFF0FFF},
  };
  // The pen is 0x00FF00 and the pixel beneath 0x0F0F00. Together they hold all four pairings of a
  // pen bit with a destination bit, so each row of the table checks its operation completely.
  for (const Case& c : cases) EXPECT_EQ(ApplyRop2(c.rop, 0x00FF00, 0x0F0F00), c.want) << c.rop;
}

TEST(Shapes, ClippingKeepsDrawingInside) {
  Bitmap canvas(40, 40, kWhite);
  DeviceContext dc(canvas);
  dc.SelectPen({kPsNull, 1, 0});
  dc.SelectBrush({kBsSolid, kRed, 0});
  dc.IntersectClipRect({10, 10, 20, 20});
  dc.ExcludeClipRect({10, 10, 12, 12});
  // Without a pen the fill stops one pixel short, so 41 is needed to reach column and row 39.
  dc.Rectangle(0, 0, 41, 41);
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 40, 40}), 100 - 4);
  EXPECT_EQ(canvas.PixelAt(11, 11), kWhite);
  EXPECT_EQ(canvas.PixelAt(20, 15), kWhite);
  // The clip box is the rectangle around the region, so the corner cut out above does not shrink
  // it.
  Rect box = dc.GetClipBox();
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 20);
  dc.SelectClipRect(nullptr);
  dc.Rectangle(0, 0, 41, 41);
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 40, 40}), 1600);
}

TEST(Shapes, EllipsePieAndPolygonStayInTheirBoxes) {
  Bitmap canvas(60, 60, kWhite);
  DeviceContext dc(canvas);
  dc.SelectPen({kPsSolid, 1, kBlack});
  dc.SelectBrush({kBsSolid, kRed, 0});
  dc.Ellipse(10, 10, 50, 30);
  EXPECT_EQ(canvas.PixelAt(30, 20), kRed);
  EXPECT_EQ(canvas.PixelAt(11, 11), kWhite);  // corner of the box is outside the ellipse
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 60, 10}) + CountColour(canvas, kRed, {0, 30, 60, 60}), 0);

  Bitmap pie(60, 60, kWhite);
  DeviceContext pie_dc(pie);
  pie_dc.SelectBrush({kBsSolid, kRed, 0});
  // From 3 o'clock counter-clockwise to 12 o'clock: the upper right quarter.
  pie_dc.Pie({10, 10, 51, 51}, {60, 30}, {30, 0});
  // The centre is near (30, 30), so the three probes fall in the upper right, upper left and lower
  // right quarters.
  EXPECT_EQ(pie.PixelAt(40, 20), kRed);
  EXPECT_EQ(pie.PixelAt(20, 20), kWhite);
  EXPECT_EQ(pie.PixelAt(40, 40), kWhite);

  Bitmap poly(60, 60, kWhite);
  DeviceContext poly_dc(poly);
  poly_dc.SelectPen({kPsNull, 1, 0});
  poly_dc.SelectBrush({kBsSolid, kBlue, 0});
  // The first point is not repeated, so Polygon has to close the shape itself. The slanted side
  // follows x + y = 60: (15, 15) lies inside, (45, 45) beyond it.
  Point triangle[] = {{10, 10}, {50, 10}, {10, 50}};
  poly_dc.Polygon(triangle);
  EXPECT_EQ(poly.PixelAt(15, 15), kBlue);
  EXPECT_EQ(poly.PixelAt(45, 45), kWhite);
}

TEST(Shapes, WorldTransformMovesAndScales) {
  Bitmap canvas(60, 60, kWhite);
  DeviceContext dc(canvas);
  EXPECT_FALSE(dc.SetWorldTransform({2, 0, 0, 2, 5, 5}));  // compatible mode ignores it
  dc.SetGraphicsMode(kGmAdvanced);
  // Maps x to 2x + 5 and y likewise, so a square of 10 covers pixels 5 to 24, which is 20 * 20 =
  // 400.
  ASSERT_TRUE(dc.SetWorldTransform({2, 0, 0, 2, 5, 5}));
  dc.FillRect({0, 0, 10, 10}, {kBsSolid, kRed, 0});
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 60, 60}), 400);
  EXPECT_EQ(canvas.PixelAt(5, 5), kRed);
  EXPECT_EQ(canvas.PixelAt(24, 24), kRed);
  EXPECT_EQ(canvas.PixelAt(25, 25), kWhite);
  // The way back undoes the transform: (25 - 5) / 2 = 10.
  Point p = dc.DeviceToLogical({25, 25});
  EXPECT_EQ(p.x, 10);
}

TEST(Shapes, HatchedBrushLeavesGapsInBackgroundColour) {
  Bitmap canvas(16, 16, kWhite);
  DeviceContext dc(canvas);
  dc.SetBkColour(kBlue);
  dc.FillRect({0, 0, 16, 16}, {kBsHatched, kRed, kHsHorizontal});
  // 32 red pixels are two full rows of 16, one hatch line for every 8 rows; the other 224 take the
  // background colour.
  EXPECT_EQ(CountColour(canvas, kRed, {0, 0, 16, 16}), 32);
  EXPECT_EQ(CountColour(canvas, kBlue, {0, 0, 16, 16}), 256 - 32);
}
