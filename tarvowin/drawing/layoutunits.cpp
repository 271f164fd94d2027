// Twids, pixels and drawing units. Every conversion rounds as the painter, the hit tests
// and the printer expect, so a position lands on the same pixel wherever it is converted.
// All arithmetic is signed 32-bit and wraps as the original's does.
#include "tarvowin/drawing/layoutunits.h"

#include <algorithm>
#include <iterator>

#include "platform/base/arith.h"

DisplayState displayState;

DisplayState::DisplayState() { std::fill(std::begin(unitsPerInch), std::end(unitsPerInch), 1200); }

namespace {

// value x multiplier / divisor, rounded half away from zero (the half itself truncated).
int32_t ScaleRounded(int32_t value, int32_t multiplier, int32_t divisor) {
  if (divisor == 0) return 0;
  int32_t scaled = WrapMul(value, multiplier);
  int32_t half = divisor / 2;
  return WrapDiv(value >= 0 ? WrapAdd(scaled, half) : WrapSub(scaled, half), divisor);
}

int32_t UnitsPerInch() { return displayState.unitsPerInch[displayState.window]; }

}  // namespace

int32_t ToUnitsX(int32_t pixels) { return ScaleRounded(pixels, 1200, displayState.screenResolutionX); }
int32_t ToUnitsY(int32_t pixels) { return ScaleRounded(pixels, 1200, displayState.screenResolutionY); }

int32_t PixelsToLayoutX(int32_t pixels) { return ScaleRounded(pixels, 1200, displayState.deviceResolutionX); }
int32_t PixelsToLayoutY(int32_t pixels) { return ScaleRounded(pixels, 1200, displayState.deviceResolutionY); }

int32_t ScreenToLayoutX(int32_t x) { return WrapAdd(PixelsToLayoutX(x), displayState.scrollX[displayState.window]); }
int32_t ScreenToLayoutY(int32_t y) { return WrapAdd(PixelsToLayoutY(y), displayState.scrollY[displayState.window]); }

int32_t ScreenToPageX(int32_t x) { return WrapMul(ScreenToLayoutX(x), UnitsPerInch()) / 1200; }
int32_t ScreenToPageY(int32_t y) { return WrapMul(ScreenToLayoutY(y), UnitsPerInch()) / 1200; }

int32_t LayoutToPixelsX(int32_t twids) { return ScaleRounded(twids, displayState.deviceResolutionX, 1200); }
int32_t LayoutToPixelsY(int32_t twids) { return ScaleRounded(twids, displayState.deviceResolutionY, 1200); }

int32_t LayoutToScreenX(int32_t x) { return LayoutToPixelsX(WrapSub(x, displayState.scrollX[displayState.window])); }
int32_t LayoutToScreenY(int32_t y) { return LayoutToPixelsY(WrapSub(y, displayState.scrollY[displayState.window])); }

int32_t LayoutToDrawingUnits(int32_t twids) { return ScaleRounded(twids, UnitsPerInch(), 1200); }

int32_t DrawingUnitsToLayout(int32_t units) {
  const int32_t perInch = UnitsPerInch();
  return perInch == 0 ? 0 : WrapDiv(WrapMul(units, 1200), perInch);
}

int32_t SnapToGrid(int32_t v) {
  const int32_t perInch = UnitsPerInch();
  const int32_t scale = perInch == 0 ? 0 : WrapDiv(WrapMul(displayState.zoom, 2540), perInch);
  if (scale > 800) return v;
  // Closer zooms keep finer grids: (lowest scale, grid step) from the finest down.
  struct Grid {
    int32_t fromScale;
    int32_t step;
  };
  constexpr Grid kGrids[] = {{800, 2}, {400, 10}, {200, 20}, {100, 40}, {INT32_MIN, 100}};
  for (const Grid& grid : kGrids)
    if (scale >= grid.fromScale) return WrapMul(WrapAdd(v, grid.step / 2) / grid.step, grid.step);
  return v;
}

void SnapBoxForView(ModelBox* box) {
  int32_t* snapped[4];
  switch (displayState.view) {
    case kViewTop:
    case kViewBottom:
      snapped[0] = &box->x0, snapped[1] = &box->x1, snapped[2] = &box->y0, snapped[3] = &box->y1;
      break;
    case kViewFront:
    case kViewBack:
      snapped[0] = &box->x0, snapped[1] = &box->x1, snapped[2] = &box->z0, snapped[3] = &box->z1;
      break;
    case kViewLeft:
    case kViewRight:
      snapped[0] = &box->y0, snapped[1] = &box->y1, snapped[2] = &box->z0, snapped[3] = &box->z1;
      break;
    default:
      return;
  }
  for (int32_t* coordinate : snapped) *coordinate = SnapToGrid(*coordinate);
}
