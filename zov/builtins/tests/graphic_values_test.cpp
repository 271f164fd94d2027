// Graphic value builtins run from compiled scripts: the values they make, the window state
// they read and set, printing into a window, and their operand errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zov/builtins/graphic_values.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/paint.h"
#include "zov/window/windows.h"

namespace {

using GraphicValues = HeadlessOutputWindowTest;

}  // namespace

// Scripts run against the fixture's headless window, and the tests check the values they return,
// the state they leave in window_ and what they draw. Returned values are cast to their concrete
// structs, which is valid only for the matching type tag. Printing a value adds items to the
// window's display list, which DumpDisplayList shows as text and PaintPending turns into pixels.
// Scripts with wrong operands are run through ErrorLogOfFailingScript, which gives back the log to
// search.
TEST_F(GraphicValues, PairsInTwidsOrMillimetres) {
  // Floating operands are millimetres and integers are twids, 1200 to the inch: 10.0 mm is 10 *
  // 1200 / 25.4 = 472.4, stored as 472.
  struct Case {
    const char* script;
    int32_t type, a, b;
  } cases[] = {
      {"coord (10.0, 5.0)", COORD_RV, 472, 236},
      {"coord (10, 5)", COORD_RV, 10, 5},
      {"absco (-100, 50)", ABSCO_RV, -100, 50},
      {"rect (300, 200)", RECT_RV, 300, 200},
      {"ellipse (1, 2)", ELLIPSE_RV, 1, 2},
      {"line (-5, 7)", LINE_RV, -5, 7},
  };
  for (const Case& c : cases) {
    RV v = RunScript(c.script);
    // Stops the test on a wrong type, because the casts below would read another struct's memory.
    ASSERT_EQ(v->type, c.type) << c.script;
    EXPECT_EQ(static_cast<PairGraphicValue*>(v)->a, c.a) << c.script;
    EXPECT_EQ(static_cast<PairGraphicValue*>(v)->b, c.b) << c.script;
  }
  auto* r = static_cast<RoundRectGraphicValue*>(RunScript("roundrect (100, 50)"));
  // The script gives no corner size, so this is the default.
  EXPECT_EQ(r->corner, 200);
  auto* p = static_cast<PolygonGraphicValue*>(RunScript("polygon ((1, 2), (3, 4), (5, 6))"));
  ASSERT_EQ(p->count, 3);
  // The points lie flat as x and y in turn, so index 5 is the y of the third point.
  EXPECT_EQ(PolygonPoints(p)[5], 6);
  EXPECT_EQ(static_cast<PolygonGraphicValue*>(RunScript("polygon nil"))->count, 0);
}

TEST_F(GraphicValues, PensBrushesFontsAndColours) {
  auto* pen = static_cast<PenGraphicValue*>(RunScript("pen (255, 0, 0, 2)"));
  EXPECT_EQ(pen->colour, 255u);
  EXPECT_EQ(pen->width, 2);
  EXPECT_EQ(pen->style, 0);
  auto* solid = static_cast<BrushGraphicValue*>(RunScript("brush (1, 2, 3)"));
  EXPECT_EQ(solid->style, 0);
  // Red is in the lowest byte, then green, then blue.
  EXPECT_EQ(solid->colour, 1u + 2 * 256 + 3 * 65536);
  EXPECT_EQ(static_cast<BrushGraphicValue*>(RunScript("brush nil"))->style, 1);
  auto* font = static_cast<FontGraphicValue*>(RunScript("font (\"Arial Bold\", 12.5, 0, (1, 2, 259))"));
  EXPECT_STREQ(FontFace(font), "Arial Bold");
  EXPECT_EQ(font->size, 12.5);
  // The font's blue value 259 is not refused but wraps to 3, unlike pen, which reports a component
  // of 256 as out of range.
  EXPECT_EQ(font->colour, 1u + 2 * 256 + 3 * 65536);
  EXPECT_EQ(static_cast<ColourGraphicValue*>(RunScript("textcolour (0, 0, 255)"))->colour, 0xFF0000u);
  EXPECT_EQ(static_cast<AngleGraphicValue*>(RunScript("fontangle 450"))->angle, 450);
}

TEST_F(GraphicValues, DrawingState) {
  RunScript("justify (2, 4)");
  // The two flags are stored combined, 2 | 4 = 6, and getjustification takes them apart again.
  EXPECT_EQ(window_->justification, 6);
  RV j = RunScript("getjustification 0");
  EXPECT_EQ(IntegerOf(ItemValue(j, 0)), 2);
  EXPECT_EQ(IntegerOf(ItemValue(j, 1)), 4);
  RunScript("gradient (300, 0, 0)");
  // 300 wraps to 300 - 256 = 44.
  EXPECT_EQ(window_->gradient_colour, 44);
  RunScript("transparent (1, 2, 3)");
  EXPECT_TRUE(window_->flags & kWfTransparentImages);
  RunScript("transparent nil");
  EXPECT_FALSE(window_->flags & kWfTransparentImages);
  // setrop answers the operation it replaces, so 13 is the window's initial one and this must be
  // the first setrop here.
  EXPECT_EQ(IntegerOf(RunScript("setrop 7")), 13);
  EXPECT_EQ(window_->raster_operation, 7);
  RunScript("layer 6");
  EXPECT_EQ(IntegerOf(RunScript("getlayer 0")), 2);
  RunScript("indent 300");
  EXPECT_EQ(IntegerOf(RunScript("curX 0")), 300);
  RunScript("yline 250");
  RunScript("leading 10");
  // The line height is the sum of the two settings, 250 + 10.
  EXPECT_EQ(IntegerOf(RunScript("curL 0")), 260);
  EXPECT_EQ(AsTuple(RunScript("getbrush 0"))->order, 3);
  RunScript("valof (brush nil; res 0)");
  EXPECT_EQ(AsTuple(RunScript("getbrush 0"))->order, 0);
  // Alternatives count from 0, so index 1 picks the second function, which gives 5 * 10.
  EXPECT_EQ(IntegerOf(RunScript("switch (1, 5, ((fn x . x + 1), (fn x . x * 10)))")), 50);
  RV box = RunScript("boundingrectangle (polygon ((10, 20), (30, 5), (15, 60)))");
  EXPECT_EQ(IntegerOf(ItemValue(box, 0)), 10);
  // The last item is a height, not a bottom edge: the y values run from 5 to 60, which makes 55.
  EXPECT_EQ(IntegerOf(ItemValue(box, 3)), 55);
}

TEST_F(GraphicValues, SystemColours) {
  // Indexes outside the scheme, negative ones included, give black instead of an error.
  struct Case {
    const char* script;
    int32_t red, green, blue;
  } cases[] = {
      {"syscolour 5", 255, 255, 255},  // window background
      {"syscolour 13", 0, 120, 215},   // highlight
      {"syscolour 31", 0, 0, 0},       // past the scheme
      {"syscolour (-1)", 0, 0, 0},
      {"menucolour 0", 240, 240, 240},
  };
  for (const Case& c : cases) {
    RV colour = RunScript(c.script);
    ASSERT_EQ(AsTuple(colour)->order, 3) << c.script;
    EXPECT_EQ(IntegerOf(ItemValue(colour, 0)), c.red) << c.script;
    EXPECT_EQ(IntegerOf(ItemValue(colour, 1)), c.green) << c.script;
    EXPECT_EQ(IntegerOf(ItemValue(colour, 2)), c.blue) << c.script;
  }
}

TEST_F(GraphicValues, PrintedValuesDrawIntoTheWindow) {
  PrintValue(RunScript("valof (font (\"Courier New\", 8); absco (1200, 1200); \"Hello\"; pen (0, 0, 0, 13); "
                 "absco (1200, 2400); rect (2400, 1200); res \"\")"));
  std::string dump = DumpDisplayList(window_.get());
  EXPECT_NE(dump.find("  text 1200 1200 1575 1338 flags=0x0 id=0 \"Hello\" font=\"Courier New\" 8"), std::string::npos)
      << dump;
  // The rectangle starts at (1200, 2400) and measures 2400 by 1200. Its bounds grow on each side
  // by half the pen width, 13 / 2 = 6, which gives 1194 2394 3606 3606.
  EXPECT_NE(dump.find("  rect 1194 2394 3606 3606 flags=0x0 id=0 pen=13,0x000000,0"), std::string::npos) << dump;
  PaintPending(window_.get());
  platform::Bitmap picture = window_->surface->Snapshot();
  int dark = 0;
  // A pixel is 12.5 twids, so the text box from 1200 to 1575 across and 1200 to 1338 down covers
  // pixels 96 to 126 and 96 to 107. The test asks for more than 20 black pixels, not an exact
  // number, so small differences in glyph shapes do not matter.
  for (int y = 96; y < 107; ++y)
    for (int x = 96; x < 126; ++x) dark += picture.PixelAt(x, y) == 0;
  EXPECT_GT(dark, 20);
  EXPECT_EQ(picture.PixelAt(96, 240), 0u);  // the rectangle's left edge
  EXPECT_EQ(picture.PixelAt(150, 240), 0u);  // filled with the default black brush
}

TEST_F(GraphicValues, LineFeedsMoveDownALine) {
  PrintValue(MakeString("a\nb"));
  std::string dump = DumpDisplayList(window_.get());
  EXPECT_NE(dump.find("\"a\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"b\""), std::string::npos) << dump;
  // The second item belongs to "b", and its top is one line down: 200 twids, or 16 pixels.
  EXPECT_EQ(window_->cells->items->next->rect.top, 200);
}

using GraphicValuesDeathTest = GraphicValues;

// The suite name ends in DeathTest, which makes googletest run it ahead of the other suites.
TEST_F(GraphicValuesDeathTest, OperandErrors) {
  // The coord case shows that millimetres and twids cannot be mixed in one pair. The switch case
  // has two alternatives, so index 2 is the first one past the end.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"coord (10, 5.0)", "coord expects tuple of format (ref, ref)"},
      {"coord 1", "coord requires tuple of order 2"},
      {"pen (256, 0, 0, 2)", "Red value out of range"},
      {"pen (0, 0, 0, -1)", "width value out of range"},
      {"switch (2, 1, (1, 2))", "switch arg 2 to large"},
      {"justify (3, 4)", "justify requires (LEFT || RIGHT, VERTICAL || HORIZONTAL)"},
      {"font (\"Arial\", 8, \"x\")", "font 3rd arg must be ref|num"},
      {"transparent (0, 300, 0)", "transparent - green value out of range"},
      {"syscolour \"menu\"", "syscolour requires ref"},
  };
  for (const Case& c : cases) {
    std::string log = ErrorLogOfFailingScript(c.script);
    EXPECT_NE(log.find(std::string(" line 1, ") + c.message), std::string::npos) << c.script << "\n" << log;
  }
}
