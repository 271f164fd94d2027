// Twid conversions. Horizontally the pixel-to-twid conversion divides by the resolution in
// integers before dividing by the zoom, and twid-to-pixel truncates t * zoom before scaling;
// vertically both stay in double until the end. The two rounding paths differ on purpose:
// stored layouts depend on them.
#include "zov/window/twids.h"

#include <cmath>

#include "platform/window/window.h"
#include "zov/window/win32_numbers.h"

int32_t ZoomScale(const OWindow* w, int32_t v) { return TruncToInt32(v * w->zoom); }

int32_t PixelsToTwidsX(const OWindow* w, int32_t p) {
  int32_t h = w->dpi_x / 2;
  // Adding half the divisor, with the sign of p, rounds to the nearest twid on both sides of zero:
  // at 96 dpi one pixel is 1248 / 96 = 13 and minus one is -13. The product wraps once p exceeds
  // 1789569.
  int32_t n = p >= 0 ? AddInt32(MulInt32(p, 1200), h) : AddInt32(MulInt32(p, 1200), -h);
  int32_t q = DivInt32(n, w->dpi_x);
  return TruncToInt32(q / w->zoom);
}

int32_t PixelsToTwidsY(const OWindow* w, int32_t p) {
  double h = w->dpi_y / 2;
  double v = p >= 0 ? p * 1200.0 + h : p * 1200.0 - h;
  // The fraction survives until the end. At 96 dpi and zoom 0.5, two pixels give 25.5 / 0.5 = 51
  // here, but 25 / 0.5 = 50 in PixelsToTwidsX.
  return TruncToInt32(v / w->dpi_y / w->zoom);
}

// The scroll offset is in pixels, so it is added before the conversion; TwidsToClientX takes it
// off after converting.
int32_t PixelsToTwidsXScrolled(const OWindow* w, int32_t p) { return PixelsToTwidsX(w, AddInt32(p, w->scroll_x)); }
int32_t PixelsToTwidsYScrolled(const OWindow* w, int32_t p) { return PixelsToTwidsY(w, AddInt32(p, w->scroll_y)); }

int32_t TwidsToPixelsX(const OWindow* w, int32_t t) {
  // The zoomed value loses its fraction first: 13 twids at zoom 0.5 and 96 dpi become 6, then (576
  // + 600) / 1200 = 0 pixels, where TwidsToPixelsY gives 1224 / 1200 = 1.
  int32_t scaled = MulInt32(ZoomScale(w, t), w->dpi_x);
  return DivInt32(AddInt32(scaled, t >= 0 ? 600 : -600), 1200);
}

int32_t TwidsToPixelsY(const OWindow* w, int32_t t) {
  double s = t < 0 ? -1.0 : 1.0;
  // Rounding works on the absolute value and the sign is put back afterwards, so -13 mirrors 13.
  return TruncToInt32(((std::fabs(static_cast<double>(t)) * w->zoom * w->dpi_y) + 600.0) * s / 1200.0);
}

int32_t TwidsToClientX(const OWindow* w, int32_t t) { return SubInt32(TwidsToPixelsX(w, t), w->scroll_x); }
int32_t TwidsToClientY(const OWindow* w, int32_t t) { return SubInt32(TwidsToPixelsY(w, t), w->scroll_y); }

namespace {

int32_t TwidsToDevice(const OWindow* w, int32_t t, int32_t dpi) {
  // Resolution comes before zoom here, the reverse of TwidsToPixelsX: 13 twids at 600 dpi round to
  // 7 units, and zoom 0.5 then truncates 3.5 to 3.
  int32_t device = DivInt32(AddInt32(MulInt32(t, dpi), t >= 0 ? 600 : -600), 1200);
  return ZoomScale(w, device);
}

}  // namespace

int32_t TwidsToDeviceX(const OWindow* w, int32_t t) { return TwidsToDevice(w, t, w->print_dpi_x); }
int32_t TwidsToDeviceY(const OWindow* w, int32_t t) { return TwidsToDevice(w, t, w->print_dpi_y); }

int32_t TwidsToPageX(const OWindow* w, int32_t t) {
  // The margin is in twids and comes off before the conversion; the origin and the physical offset
  // are in device units and come off after it.
  int32_t x = SubInt32(TwidsToDeviceX(w, SubInt32(t, w->printer_margin_x)), w->print_origin_x);
  return (w->flags & kWfSubtractPhysicalOffset) ? SubInt32(x, w->physical_offset_x) : x;
}

int32_t TwidsToPageY(const OWindow* w, int32_t t) {
  int32_t y = SubInt32(TwidsToDeviceY(w, SubInt32(t, w->printer_margin_y)), w->print_origin_y);
  return (w->flags & kWfSubtractPhysicalOffset) ? SubInt32(y, w->physical_offset_y) : y;
}

TwidRect ZoomRect(const OWindow* w, const TwidRect& r) {
  return {TruncToInt32(r.left * w->zoom), TruncToInt32(r.top * w->zoom), TruncToInt32(r.right * w->zoom),
          TruncToInt32(r.bottom * w->zoom)};
}

platform::Point ZoomPoint(const OWindow* w, platform::Point p) {
  return {TruncToInt32(p.x * w->zoom), TruncToInt32(p.y * w->zoom)};
}

bool RectIsPoint(const TwidRect& r) { return r.left == r.right && r.top == r.bottom; }

void InvalidateTwidRect(OWindow* w, const TwidRect& r, bool erase) {
  platform::Rect client{TwidsToClientX(w, r.left), TwidsToClientY(w, r.top), TwidsToClientX(w, r.right),
                        TwidsToClientY(w, r.bottom)};
  // Clipping to the surface needs one to exist; a rectangle wholly outside it is then dropped as
  // empty.
  if (w->surface) client = platform::IntersectRects(client, {0, 0, w->surface->width(), w->surface->height()});
  if (client.IsEmpty()) return;
  if (w->hwnd) {
    platform::InvalidateRect(w->hwnd, &client, erase);
    return;
  }
  // Until there is a window handle, requests gather in one covering rectangle, and a single
  // request to erase makes the whole of it erase.
  w->pending_paint = platform::UnionRects(w->pending_paint, client);
  w->pending_erase = w->pending_erase || erase;
}

void InvalidateFieldRect(OWindow* w, const TwidRect& r) {
  InvalidateTwidRect(w, {SubInt32(r.left, 24), r.top, r.right, AddInt32(r.bottom, 24)}, false);
}
