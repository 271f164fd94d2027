// Fonts through the pinned configuration, text measure and metrics, and where text pixels land.
#include <gtest/gtest.h>

#include "platform/gdi/dc.h"

using namespace platform;

namespace {

// Turns requested face names and sizes into fonts, then checks what a device context measures and
// draws with them. The drawing tests paint on a white bitmap and mostly ask which pixels stopped
// being white, so they assert bounds and proportions rather than exact glyph images. Many expected
// widths are multiples of the font's own average character width, which holds because those tests
// use a monospaced face.
constexpr Colour kWhite = 0xFFFFFF;

// A negative height asks for a character height, a positive one for a cell height, and escapement
// counts tenths of a degree. EXPECT_TRUE records a failure but still returns the null pointer, so
// a caller that dereferences the result needs its own ASSERT_TRUE.
std::shared_ptr<const Font> MakeFont(const std::string& face, int32_t height, int32_t escapement = 0) {
  LogFont lf;
  lf.face = face;
  lf.height = height;
  lf.escapement = escapement;
  auto font = Font::Create(lf);
  EXPECT_TRUE(font) << face;
  return font;
}

// The smallest rectangle holding every pixel that is not white; empty when there is none.
Rect InkBox(const Bitmap& b) {
  // The default Rect is the empty start value, and the result relies on UnionRects ignoring an
  // empty operand. Right and bottom are exclusive: a single inked pixel at (3, 4) gives {3, 4, 4,
  // 5}.
  Rect box;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.PixelAt(x, y) != kWhite) box = UnionRects(box, {x, y, x + 1, y + 1});
  return box;
}

}  // namespace

TEST(Fonts, FaceNamesResolveThroughThePinnedConfiguration) {
  // Style words at the end of a face name become flags, while "Narrow" stays part of the family.
  // The lower-case row checks that case is ignored, and the last row that an unknown face falls
  // back to a default family instead of failing.
  struct Case {
    const char* face;
    const char* family;
    bool bold, italic;
  } cases[] = {
      {"Arial", "Liberation Sans", false, false},
      {"Courier New", "Liberation Mono", false, false},
      {"Times New Roman", "Liberation Serif", false, false},
      {"Lucida Console", "DejaVu Sans Mono", false, false},
      {"Arial Narrow Italic", "Liberation Sans Narrow", false, true},
      {"Arial Bold Italic", "Liberation Sans", true, true},
      {"courier new bold", "Liberation Mono", true, false},
      {"No Such Face", "Liberation Sans", false, false},
  };
  for (const Case& c : cases) {
    auto font = MakeFont(c.face, -12);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), c.family) << c.face;
    EXPECT_EQ(font->bold(), c.bold) << c.face;
    EXPECT_EQ(font->italic(), c.italic) << c.face;
  }
}

TEST(Fonts, CharacterHeightAndCellHeight) {
  auto by_character = MakeFont("Courier New", -20);
  const TextMetrics& m = by_character->metrics();
  EXPECT_GE(m.height, 20);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  // The leading is what the cell adds to the requested 20 pixel character height, so it is zero or
  // more once the height check above holds.
  EXPECT_EQ(m.internal_leading, m.height - 20);
  // Courier New is monospaced at 0.6 em.
  EXPECT_EQ(m.average_char_width, 12);
  // With a positive height the whole cell, ascent plus descent, must be 20 pixels, so no leading
  // is added on top.
  auto by_cell = MakeFont("Courier New", 20);
  EXPECT_EQ(by_cell->metrics().height, 20);
}

TEST(Fonts, WidthScalesTheCharacters) {
  LogFont lf;
  lf.face = "Courier New";
  lf.height = -20;
  // The natural width at this height is 12 pixels, so 6 squeezes the characters to half.
  lf.width = 6;
  auto narrow = Font::Create(lf);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->metrics().average_char_width, 6);
  // Measuring must use the squeezed advance as well: 4 characters * 6 pixels = 24.
  EXPECT_EQ(narrow->MeasureUtf8("abcd"), 24);
}

TEST(Text, InkLiesInsideTheMeasuredBox) {
  Bitmap canvas(200, 60, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Courier New", -11));
  // Only glyph pixels are drawn in this mode, so InkBox cannot pick up a background fill.
  dc.SetBkMode(kTransparent);
  Size size = dc.GetTextExtent("Hello");
  EXPECT_EQ(size.cx, 5 * dc.GetTextMetrics().average_char_width);
  dc.TextOut(20, 10, "Hello");
  Rect ink = InkBox(canvas);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, 20);
  EXPECT_GE(ink.top, 10);
  // The ink's right edge is exclusive, so it may equal the end of the measured box without a pixel
  // lying outside.
  EXPECT_LE(ink.right, 20 + size.cx);
  EXPECT_LE(ink.bottom, 10 + size.cy);
  int dark = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) dark += canvas.PixelAt(x, y) != kWhite;
  // A lower and an upper bound together show that something was drawn and that it has the sparse
  // look of letters.
  EXPECT_GT(dark, 20);
  EXPECT_LT(dark, ink.Width() * ink.Height() / 2);  // glyphs, not a filled block
}

TEST(Text, OpaqueBackgroundFillsTheCell) {
  Bitmap canvas(100, 40, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Arial", -12));
  // The background mode is left alone here, so the fill expected below depends on a new context
  // starting out opaque.
  dc.SetBkColour(MakeColour(0, 0, 255));
  dc.SetTextColour(MakeColour(255, 255, 0));
  Size size = dc.GetTextExtent("ab");
  dc.TextOut(5, 5, "ab");
  EXPECT_EQ(canvas.PixelAt(5, 5), MakeColour(0, 0, 255));
  // The filled cell is half-open: its last column is 5 + cx - 1, and the column at 5 + cx must
  // still be white.
  EXPECT_EQ(canvas.PixelAt(5 + size.cx - 1, 5 + size.cy - 1), MakeColour(0, 0, 255));
  EXPECT_EQ(canvas.PixelAt(5 + size.cx, 5), kWhite);
}

TEST(Text, AlignmentRightAndBaseline) {
  Bitmap canvas(200, 60, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Arial", -16));
  dc.SetBkMode(kTransparent);
  // The point given to TextOut is now the right end of the baseline, so the text extends left of x
  // = 150 and mostly above y = 40.
  dc.SetTextAlign(kTaRight | kTaBaseline);
  dc.TextOut(150, 40, "Wide");
  Rect ink = InkBox(canvas);
  EXPECT_LE(ink.right, 150);
  EXPECT_GE(ink.left, 150 - dc.GetTextExtent("Wide").cx);
  // "Wide" has no descenders. An exclusive bottom of 41 lets row 40 be inked, but nothing below
  // it.
  EXPECT_LE(ink.bottom, 41);
  EXPECT_LT(ink.top, 40);
}

TEST(Text, EscapementRotatesCounterClockwise) {
  Bitmap canvas(100, 200, kWhite);
  DeviceContext dc(canvas);
  // 900 tenths of a degree is a quarter turn.
  dc.SelectFont(MakeFont("Arial", -16, 900));
  dc.SetBkMode(kTransparent);
  dc.TextOut(40, 150, "Rotated");
  Rect ink = InkBox(canvas);
  // Turned a quarter left, the text runs upwards from its start and lies to the right of it.
  EXPECT_LE(ink.bottom, 151);
  EXPECT_GT(ink.Height(), ink.Width());
  EXPECT_GE(ink.left, 40);
}

TEST(Text, TabsExpandToEightCharacterStops) {
  Bitmap canvas(10, 10, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Courier New", -20));
  int32_t cw = dc.GetTextMetrics().average_char_width;
  // The tab after two characters advances to column 8, and "c" fills one more, giving 9.
  EXPECT_EQ(dc.GetTabbedTextExtent("ab\tc").cx, 9 * cw);
  // Eight characters already end on a stop, so the tab must move on to column 16 rather than add
  // nothing; "c" makes 17.
  EXPECT_EQ(dc.GetTabbedTextExtent("abcdefgh\tc").cx, 17 * cw);
  EXPECT_EQ(dc.GetTextExtent("ab\tc").cy, dc.GetTextMetrics().height);
}

TEST(Text, DrawTextWrapsAndMeasures) {
  Bitmap canvas(200, 200, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Courier New", -20));
  int32_t cw = dc.GetTextMetrics().average_char_width;
  int32_t lh = dc.GetTextMetrics().height;
  // With kDtCalcRect the height is an output, so the rectangle starts with none. "one two" is
  // exactly 7 characters and fits the first line, leaving "three" for the second.
  Rect r{0, 0, 7 * cw, 0};
  EXPECT_EQ(dc.DrawText("one two three", r, kDtWordBreak | kDtCalcRect), 2 * lh);
  EXPECT_EQ(r.right, 7 * cw);
  Rect narrow{0, 0, 4 * cw, 0};
  EXPECT_EQ(dc.DrawText("one two three", narrow, kDtWordBreak | kDtCalcRect), 3 * lh);
  // "three" is wider than the 4 character limit and is not split, so the measured rectangle grows
  // to its 5 characters.
  EXPECT_EQ(narrow.right, 5 * cw);
  Rect lines{0, 0, 100, 0};
  // A carriage return with its line feed counts as one break, so this is three lines and not four.
  EXPECT_EQ(dc.DrawText("a\r\nbb\ncc", lines, kDtCalcRect), 3 * lh);
  Rect clip{10, 10, 30, 30};
  dc.SetBkMode(kTransparent);
  // Ten characters are far wider than the 20 pixel rectangle, so ink past x = 30 would mean that
  // the text was not clipped.
  dc.DrawText("WWWWWWWWWW", clip, kDtSingleLine);
  Rect ink = InkBox(canvas);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
}

TEST(Text, Windows1252BytesDrawAsTheirCharacters) {
  Bitmap canvas(10, 10, kWhite);
  DeviceContext dc(canvas);
  dc.SelectFont(MakeFont("Arial", -20));
  // 0x80 is the euro sign, not an invalid byte.
  EXPECT_GT(dc.GetTextExtent("\x80").cx, 0);
  // 0xE9 is an accented e, which has the same advance as the plain letter in this face.
  EXPECT_EQ(dc.GetTextExtent("\xE9").cx, dc.GetTextExtent("e").cx);
}

// The symbol face draws its glyphs as shapes: the ink's widest row or column tells which way
// a triangle points. Every glyph is an em wide; a character it has no glyph for is blank.
TEST(Text, TheSymbolFaceDrawsArrowsAndTrianglesAnEmWide) {
  enum class Points { kRight, kUp, kDown };
  struct Row {
    char glyph;
    Points points;
  } rows[] = {{'8', Points::kRight}, {'t', Points::kUp}, {'u', Points::kDown}};
  auto font = MakeFont("marlett", -48);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family(), "Marlett");
  for (const Row& row : rows) {
    // Each glyph gets a fresh bitmap, so its ink box holds no trace of the previous one.
    Bitmap b(64, 64, kWhite);
    DeviceContext dc(b);
    dc.SelectFont(font);
    dc.TextOut(0, 0, std::string(1, row.glyph));
    Rect box = InkBox(b);
    ASSERT_FALSE(box.IsEmpty()) << row.glyph;
    auto ink_in_row = [&](int y) {
      int n = 0;
      for (int x = box.left; x < box.right; ++x) n += b.PixelAt(x, y) != kWhite;
      return n;
    };
    auto ink_in_column = [&](int x) {
      int n = 0;
      for (int y = box.top; y < box.bottom; ++y) n += b.PixelAt(x, y) != kWhite;
      return n;
    };
    switch (row.points) {
      // A triangle pointing right has its long side in the leftmost inked column and its tip in
      // the rightmost. The factor of 3 leaves room for blunt or smoothed tips.
      case Points::kRight: EXPECT_GT(ink_in_column(box.left), 3 * ink_in_column(box.right - 1)) << row.glyph; break;
      case Points::kUp: EXPECT_GT(ink_in_row(box.bottom - 1), 3 * ink_in_row(box.top)) << row.glyph; break;
      case Points::kDown: EXPECT_GT(ink_in_row(box.top), 3 * ink_in_row(box.bottom - 1)) << row.glyph; break;
    }
  }
  Bitmap blank(64, 64, kWhite);
  DeviceContext dc(blank);
  dc.SelectFont(font);
  dc.TextOut(0, 0, "a");
  EXPECT_TRUE(InkBox(blank).IsEmpty());
  EXPECT_EQ(dc.GetTextExtent("8tu").cx, 3 * 48);
  // The cell is as high as the em, so this face has no internal leading at height -48.
  EXPECT_EQ(dc.GetTextMetrics().height, 48);
}
