// The background graphic and the shape tests run from compiled scripts: what the graphic
// paints and leaves out, dragging its handles, its life as a collector root, and the
// answers and operand errors of pointin and intersectrect.
#include <gtest/gtest.h>

#include <string>

#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/background_graphic.h"
#include "zov/window/paint.h"

namespace {

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kRed = 0x0000FF;
constexpr platform::Colour kBlue = 0xFF0000;
constexpr platform::Colour kGreen = 0x007F00;

// The fixture's window is in the window list, as every window the interpreter shows is, so
// the collector finds its graphic.
class ReactiveZones : public HeadlessOutputWindowTest {
 protected:
  void SetUp() override {
    HeadlessOutputWindowTest::SetUp();
    LinkOWindow(window_.get());
  }
  void TearDown() override {
    RunScript("graphic ()");
    UnlinkFromWindowList(window_.get());
    HeadlessOutputWindowTest::TearDown();
  }
  platform::Colour PaintedAt(const platform::Rect& area, int32_t x, int32_t y) {
    PaintWindow(window_.get(), area, true);
    return window_->surface->Snapshot().PixelAt(x, y);
  }
  static constexpr platform::Rect kWhole{0, 0, 400, 300};
};

// An integer, or a tuple of integers, as a script would print it.
std::string Printed(RV value) {
  if (value->type == REF_RV) return std::to_string(IntegerOf(value));
  std::string text = "(";
  for (ElementRef element : ElementsOf(value)) text += (element.Index() == 0 ? "" : ", ") + Printed(element.Value());
  return text + ")";
}

}  // namespace

TEST_F(ReactiveZones, ShapeTests) {
  struct Case {
    const char* script;
    const char* answer;
  } cases[] = {
      {"intersectrect ((0, 0, 10, 10), (5, 5, 10, 10))", "(5, 5, 5, 5)"},
      {"intersectrect ((0, 0, 10, 10), (20, 20, 5, 5))", "(0, 0, 0, 0)"},
      {"intersectrect ((0, 0, 10, 10), (10, 0, 5, 5))", "(0, 0, 0, 0)"},  // edges touch only
      {"intersectrect ((-5, 2, 100, 3), (0, 0, 10, 10))", "(0, 2, 10, 3)"},
      // Shapes lie at the output position; their right and bottom edges are outside.
      {"valof (absco (100, 200); res pointin ((100, 200), rect (50, 40)))", "1"},
      {"valof (absco (100, 200); res pointin ((150, 220), rect (50, 40)))", "0"},
      {"valof (absco (100, 200); res pointin ((149, 239), roundrect (50, 40)))", "1"},
      {"valof (absco (100, 200); res pointin ((120, 240), rect (50, 40)))", "0"},
      {"valof (absco (0, 0); res pointin ((50, 20), ellipse (100, 40)))", "1"},
      {"valof (absco (0, 0); res pointin ((2, 2), ellipse (100, 40)))", "0"},
      {"pointin ((10, 10), polygon ((0, 0), (100, 0), (0, 100)))", "1"},
      {"pointin ((60, 60), polygon ((0, 0), (100, 0), (0, 100)))", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed(RunScript(c.script)), c.answer) << c.script;
}

TEST_F(ReactiveZones, ShapeTestOperandErrors) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"pointin ((1, 2), 5)", "pointin 2nd arg Invalid type"},
      {"pointin 5", "pointin requires tuple of order 2"},
      {"pointin ((1, 2, 3), rect (1, 1))", "pointin expects 2-tuple as 1st arg"},
      {"intersectrect ((1, 2, 3), (1, 2, 3, 4))", "intersectrect expects tuples of format (ref, ref, ref, ref)"},
      {"intersectrect 5", "intersectrect requires a 2-tuple"},
      {"graphic 5", "Invalid type for graphic"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorLogOfFailingScript(c.script).find(c.message), std::string::npos) << c.script;
}

TEST_F(ReactiveZones, ElementsTakeThePenAndBrushBeforeThemAndBadOnesAreSkipped) {
  RunScript(
      "graphic ((4, (125, 125), (625, 625)), (2, 255, 0, 0, 0), (3, 0, 0, 255), (2, 1, 2), (9, 1), "
      "(4, (1200, 1200), (2400, 2400)), (5, (1200, 3000), (2400, 3000)))");
  EXPECT_EQ(PaintedAt(kWhole, 10, 20), kGreen);  // the first rectangle's left edge
  EXPECT_EQ(PaintedAt(kWhole, 20, 20), kWhite);  // with no brush
  EXPECT_EQ(PaintedAt(kWhole, 96, 150), kRed);
  EXPECT_EQ(PaintedAt(kWhole, 150, 150), kBlue);
  EXPECT_EQ(PaintedAt(kWhole, 150, 240), kRed);  // the line
}

TEST_F(ReactiveZones, APolygonIsDrawnOnlyWhereAVertexIsPainted) {
  RunScript("graphic ((3, 0, 0, 255), (6, (0, 0), (3600, 0), (0, 3600)))");
  // A small area inside the polygon, far from its corners.
  EXPECT_EQ(PaintedAt({80, 80, 90, 90}, 85, 85), kWhite);
  EXPECT_EQ(PaintedAt(kWhole, 85, 85), kBlue);
  RunScript("graphic ()");
  EXPECT_EQ(PaintedAt(kWhole, 85, 85), kWhite);
}

TEST_F(ReactiveZones, ADragMovesThePointTheScriptSeesAndTheZonesOnIt) {
  // The point is made by arithmetic: its integers are shared results until the graphic
  // gives it its own. The graphic itself is held by the window alone.
  RunScript("let P = (1200 + 0, 1200 + 0) in graphic ((1, P), (3, 0, 0, 255), (4, P, (2400, 2400)))");
  GarbageCollect();
  RunScript("let n = 0 in while n < 2000 do n := n + 1; (n, \"overwrite what was freed\")");
  EXPECT_EQ(PaintedAt(kWhole, 150, 150), kBlue);
  // Press on the handle, then drag it.
  BackgroundGraphicMouse(window_.get(), 96, 96, true);
  BackgroundGraphicMouse(window_.get(), 60, 50, true);
  BackgroundGraphicMouse(window_.get(), 60, 50, false);
  EXPECT_EQ(PaintedAt(kWhole, 70, 70), kBlue);
  RV handle = ItemValue(TupleItem(window_->graphic, 0)->held, 1);
  EXPECT_EQ(Printed(handle), "(750, 625)");
  EXPECT_EQ(Printed(RunScript("(1200 + 0, 1200 + 0)")), "(1200, 1200)");
  // The drag has ended: moving on does not move the point.
  BackgroundGraphicMouse(window_.get(), 200, 200, true);
  EXPECT_EQ(Printed(handle), "(750, 625)");
}
