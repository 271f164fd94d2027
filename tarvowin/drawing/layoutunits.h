// Conversions between twids (1/1200 inch), window and device pixels and drawing units, and
// the grid snap of the drawing editor. They read the client's display state, which the
// view, the painter, the printer and the zoom command set.
#pragma once
#include <cstdint>

// The view commands of a drawing window's flat views.
enum DrawingView : int32_t {
  kViewTop = 6043,
  kViewBottom = 6044,
  kViewFront = 6045,
  kViewBack = 6046,
  kViewLeft = 6047,
  kViewRight = 6048,
};

// Per-window values are indexed by the client's window (its state number).
constexpr int32_t kDisplayWindows = 3000;

struct DisplayState {
  int32_t window = 0;                         // whose per-window values are read
  int32_t screenResolutionX = 96;             // the screen's logical pixels per inch
  int32_t screenResolutionY = 96;
  int32_t baseResolutionX = 96;               // the screen's pixels per inch at 100 %
  int32_t baseResolutionY = 96;
  int32_t deviceResolutionX = 96;             // base x zoom / 100, or the printer's
  int32_t deviceResolutionY = 96;
  int32_t zoom = 100;                         // percent
  int32_t scrollX[kDisplayWindows] = {};      // twids shown at the window's top-left pixel
  int32_t scrollY[kDisplayWindows] = {};
  int32_t unitsPerInch[kDisplayWindows] = {}; // drawing units per inch; 0 until set
  int32_t view = kViewTop;

  DisplayState();
};

extern DisplayState displayState;

// A drawing object's box in drawing units.
struct ModelBox {
  int32_t x0, y0, x1, y1, z0, z1;
};

int32_t ToUnitsX(int32_t pixels);
int32_t ToUnitsY(int32_t pixels);
int32_t PixelsToLayoutX(int32_t pixels);
int32_t PixelsToLayoutY(int32_t pixels);
int32_t ScreenToLayoutX(int32_t x);
int32_t ScreenToLayoutY(int32_t y);
int32_t ScreenToPageX(int32_t x);
int32_t ScreenToPageY(int32_t y);
int32_t LayoutToPixelsX(int32_t twids);
int32_t LayoutToPixelsY(int32_t twids);
int32_t LayoutToScreenX(int32_t x);
int32_t LayoutToScreenY(int32_t y);
int32_t LayoutToDrawingUnits(int32_t twids);
int32_t DrawingUnitsToLayout(int32_t units);

// The grid line nearest a drawing coordinate at the current zoom and units per inch.
int32_t SnapToGrid(int32_t v);
// Snaps the coordinates of the box that the current flat view shows; other views keep it.
void SnapBoxForView(ModelBox* box);
