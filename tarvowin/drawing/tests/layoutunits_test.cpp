// Conversions between twids, pixels and drawing units, and the grid snap, over a display
// state set as the view and the zoom command set it.
#include <gtest/gtest.h>

#include "tarvowin/drawing/layoutunits.h"

namespace {

// Checks the unit conversions and the grid snap against worked numbers, over the global
// displayState that the functions read instead of taking it as an argument. The fixture puts a
// default DisplayState in place before and after every test, so a window, zoom or scroll origin
// set in one cannot leak into the next. Each test sets just the fields its cases depend on and
// leaves the others at their defaults.
class LayoutUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override { displayState = DisplayState(); }
  void TearDown() override { displayState = DisplayState(); }
};

TEST_F(LayoutUnitsTest, ConversionsRoundHalfAwayFromZero) {
  displayState.window = 7;
  // Scroll origins are kept per window, so they count only at the index chosen as the current
  // window. ScreenToLayoutX(2) is 2 x 12.5 = 25 twids, plus 1000.
  displayState.scrollX[7] = 1000;
  displayState.scrollY[7] = -240;
  // In the table below only ToUnitsY follows this value: 1200 / 120 is 10. ScreenToLayoutY still
  // takes 12.5 twids a pixel, so -1 becomes -13, and with -240 added -253.
  displayState.screenResolutionY = 120;
  struct Case {
    const char* what;
    int32_t (*convert)(int32_t);
    int32_t argument;
    int32_t result;
  } cases[] = {
      {"PixelsToLayoutX(-1)", PixelsToLayoutX, -1, -13},
      {"PixelsToLayoutX(1)", PixelsToLayoutX, 1, 13},
      {"LayoutToPixelsX(7)", LayoutToPixelsX, 7, 1},
      {"LayoutToPixelsX(6)", LayoutToPixelsX, 6, 0},
      {"LayoutToPixelsX(-7)", LayoutToPixelsX, -7, -1},
      {"ToUnitsY at the screen's 120", ToUnitsY, 1, 10},
      {"ScreenToLayoutX adds the scroll origin", ScreenToLayoutX, 2, 1025},
      {"ScreenToLayoutY adds the scroll origin", ScreenToLayoutY, -1, -253},
      {"LayoutToScreenX takes it off first", LayoutToScreenX, 1025, 2},
      {"LayoutToScreenY takes it off first", LayoutToScreenY, -253, -1},
      {"LayoutToDrawingUnits at 1200", LayoutToDrawingUnits, 77, 77},
      {"DrawingUnitsToLayout at 1200", DrawingUnitsToLayout, -77, -77},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.argument), c.result) << c.what;
}

TEST_F(LayoutUnitsTest, DrawingUnitsFollowTheWindowsUnitsPerInchAndTheZoom) {
  displayState.window = 3;
  displayState.unitsPerInch[3] = 2540;
  displayState.zoom = 200;
  displayState.deviceResolutionX = 192;
  EXPECT_EQ(LayoutToDrawingUnits(1), 2);     // 2540 + 600 over 1200
  EXPECT_EQ(LayoutToDrawingUnits(-1), -2);
  EXPECT_EQ(DrawingUnitsToLayout(2539), 1199);  // truncated
  EXPECT_EQ(ScreenToPageX(192), 2540);       // one inch at 192 pixels per inch
  EXPECT_EQ(ScreenToPageX(1), 12);           // 6 twids, x 2540 / 1200 truncated
  // Window 4 keeps the default units per inch, so the same 192 pixels now give 1200.
  displayState.window = 4;
  EXPECT_EQ(ScreenToPageX(192), 1200);
}

// Half a step is added and the sum truncated toward zero. With a step of 100, 149 gives 100 and
// 150 gives 200, while -149 + 50 is -99 and gives 0.
TEST_F(LayoutUnitsTest, GridSnapByZoomAndUnits) {
  struct Case {
    int32_t zoom;
    int32_t unitsPerInch;
    int32_t v;
    int32_t snapped;
  } cases[] = {
      {100, 1200, 29, 20},   {100, 1200, 30, 40},  {100, 2540, 149, 160}, {50, 2540, 149, 100},
      {50, 2540, 150, 200},  {50, 2540, -149, 0},  {400, 1200, 17, 17},   {800, 2540, 17, 18},
      {400, 2540, 14, 10},   {400, 2540, 15, 20},
  };
  for (const Case& c : cases) {
    displayState.zoom = c.zoom;
    displayState.unitsPerInch[0] = c.unitsPerInch;
    EXPECT_EQ(SnapToGrid(c.v), c.snapped) << c.zoom << "% at " << c.unitsPerInch << ": " << c.v;
  }
}

// The axis the view looks along keeps its values: z from top and bottom, y from front and back, x
// from left and right. View 6049 is none of the six, so the box stays as it was.
TEST_F(LayoutUnitsTest, BoxesSnapInTheCoordinatesTheirViewShows) {
  const ModelBox box{29, 31, 51, 69, 71, 99};
  struct Case {
    int32_t view;
    ModelBox snapped;
  } cases[] = {
      {kViewTop, {20, 40, 60, 60, 71, 99}},   {kViewBottom, {20, 40, 60, 60, 71, 99}},
      {kViewFront, {20, 31, 60, 69, 80, 100}}, {kViewBack, {20, 31, 60, 69, 80, 100}},
      {kViewLeft, {29, 40, 51, 60, 80, 100}},  {kViewRight, {29, 40, 51, 60, 80, 100}},
      {6049, box},
  };
  for (const Case& c : cases) {
    displayState.view = c.view;
    ModelBox snapped = box;
    SnapBoxForView(&snapped);
    const int32_t got[] = {snapped.x0, snapped.y0, snapped.x1, snapped.y1, snapped.z0, snapped.z1};
    const int32_t want[] = {c.snapped.x0, c.snapped.y0, c.snapped.x1, c.snapped.y1, c.snapped.z0, c.snapped.z1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], want[i]) << c.view << " coordinate " << i;
  }
}

}  // namespace
