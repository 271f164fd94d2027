// Drawing and working the scroll bars of an X window.
#include "platform/gdi/x11_scroll_bars.h"

#include "platform/gdi/x11_library.h"

#include <algorithm>

namespace platform {

namespace {

// Keeps the state of a window's two scroll bars, paints them with Xlib along the right and bottom
// edges, and turns pointer events into scroll actions. Set stores a bar's state; painting and
// hit-testing both work out the geometry from it through LayoutOf, so what is drawn and what is
// clicked agree. A left press on a bar is remembered until the release, and one on the thumb also
// starts a drag that yields track actions. Handle never changes the stored position, so the thumb
// moves on screen only after a later Set and Draw.
constexpr uint32_t kTrough = 0xE8E8E8;
constexpr uint32_t kButton = 0xC8C8C8;
constexpr uint32_t kArrow = 0x404040;
constexpr uint32_t kThumb = 0xA0A0A0;
constexpr int32_t kHorizontal = 0;
constexpr int32_t kVertical = 1;

// Handle deals with the thumb before calling this. A part without a case of its own falls to the
// default and scrolls one line forward.
ScrollBarAction::Kind ActionOf(ScrollBarPart part) {
  switch (part) {
    case ScrollBarPart::kLineBack: return ScrollBarAction::Kind::kLineBack;
    case ScrollBarPart::kPageBack: return ScrollBarAction::Kind::kPageBack;
    case ScrollBarPart::kPageForward: return ScrollBarAction::Kind::kPageForward;
    default: return ScrollBarAction::Kind::kLineForward;
  }
}

}  // namespace

// The old flag must be compared before the state is overwritten. bar indexes bars_ directly, so it
// has to be 0 or 1.
bool X11ScrollBars::Set(int32_t bar, const ScrollBarState& state) {
  bool shown_changed = bars_[bar].shown != state.shown;
  bars_[bar] = state;
  return shown_changed;
}

void X11ScrollBars::WindowSize(int32_t client_width, int32_t client_height, int32_t* width, int32_t* height) const {
  *width = client_width + (bars_[kVertical].shown ? kScrollBarThickness : 0);
  *height = client_height + (bars_[kHorizontal].shown ? kScrollBarThickness : 0);
}

// Undoes WindowSize, except that each side is held at 1 or more, so a window thinner than a bar
// still has a client area.
void X11ScrollBars::ClientSize(int32_t width, int32_t height, int32_t* client_width, int32_t* client_height) const {
  *client_width = std::max(1, width - (bars_[kVertical].shown ? kScrollBarThickness : 0));
  *client_height = std::max(1, height - (bars_[kHorizontal].shown ? kScrollBarThickness : 0));
}

// A bar is as long as the client side it runs along, so the corner where two bars meet belongs to
// neither.
ScrollBarLayout X11ScrollBars::LayoutOf(int32_t bar, int32_t client_width, int32_t client_height) const {
  return LayOutScrollBar(bar == kVertical ? client_height : client_width, bars_[bar]);
}

// along is written only when a bar is found.
std::optional<int32_t> X11ScrollBars::BarAt(int32_t x, int32_t y, int32_t client_width, int32_t client_height,
                                            int32_t* along) const {
  if (bars_[kVertical].shown && x >= client_width && x < client_width + kScrollBarThickness && y >= 0 &&
      y < client_height) {
    *along = y;
    return kVertical;
  }
  if (bars_[kHorizontal].shown && y >= client_height && y < client_height + kScrollBarThickness && x >= 0 &&
      x < client_width) {
    *along = x;
    return kHorizontal;
  }
  return std::nullopt;
}

// Takes client coordinates and adds top_ to reach window coordinates. Empty sizes must stop here,
// because a negative one would turn huge in the cast to unsigned.
void X11ScrollBars::Fill(uint32_t rgb, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  XSetForeground(display_, gc_, rgb);
  XFillRectangle(display_, window_, gc_, x, y + top_, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11ScrollBars::DrawBar(int32_t bar, int32_t client_width, int32_t client_height) {
  const bool vertical = bar == kVertical;
  const ScrollBarLayout l = LayoutOf(bar, client_width, client_height);
  const int32_t t = kScrollBarThickness;
  // A span along the bar as a rectangle of the window.
  auto span = [&](uint32_t rgb, int32_t from, int32_t size) {
    if (vertical) Fill(rgb, client_width, from, t, size);
    else Fill(rgb, from, client_height, size, t);
  };
  // Painted back to front: the buttons and the thumb cover parts of the trough.
  span(kTrough, 0, l.length);
  span(kButton, 0, l.arrow);
  span(kButton, l.length - l.arrow, l.arrow);
  if (l.thumb_size > 0) span(kThumb, l.thumb_start, l.thumb_size);
  // The arrows point away from the trough, a third of the button in from its sides.
  XSetForeground(display_, gc_, kArrow);
  // With a button of 15 on a bar of 100, the first arrow has its base at 10 and its tip at 5, the
  // second its base at 90 and its tip at 95. Buttons of 6 pixels or less get no arrow.
  for (int32_t end = 0; end < 2 && l.arrow > 6; ++end) {
    int32_t base = end == 0 ? l.arrow * 2 / 3 : l.length - l.arrow * 2 / 3;
    int32_t tip = end == 0 ? l.arrow / 3 : l.length - l.arrow / 3;
    XPoint p[3];
    if (vertical) {
      p[0] = {short(client_width + t / 3), short(base)};
      p[1] = {short(client_width + t - t / 3), short(base)};
      p[2] = {short(client_width + t / 2), short(tip)};
    } else {
      p[0] = {short(base), short(client_height + t / 3)};
      p[1] = {short(base), short(client_height + t - t / 3)};
      p[2] = {short(tip), short(client_height + t / 2)};
    }
    // The polygon does not go through Fill, so the shift by top_ is made here.
    for (XPoint& point : p) point.y = static_cast<short>(point.y + top_);
    XFillPolygon(display_, window_, gc_, p, 3, Convex, CoordModeOrigin);
  }
}

void X11ScrollBars::Draw(int32_t client_width, int32_t client_height) {
  for (int32_t bar : {kHorizontal, kVertical}) {
    if (bars_[bar].shown) DrawBar(bar, client_width, client_height);
  }
  if (bars_[kHorizontal].shown && bars_[kVertical].shown)
    Fill(kTrough, client_width, client_height, kScrollBarThickness, kScrollBarThickness);
  XFlush(display_);
}

bool X11ScrollBars::Takes(const PointerEvent& event, int32_t client_width, int32_t client_height) const {
  // While a press is held, events anywhere are taken, so a drag may leave the bar and the release
  // still reaches Handle.
  if (pressed_bar_) return true;
  int32_t along;
  return event.kind == PointerEvent::Kind::kPress && BarAt(event.x, event.y, client_width, client_height, &along);
}

std::vector<ScrollBarAction> X11ScrollBars::Handle(const PointerEvent& event, int32_t client_width,
                                                   int32_t client_height) {
  std::vector<ScrollBarAction> actions;
  int32_t along = 0;
  switch (event.kind) {
    case PointerEvent::Kind::kPress: {
      std::optional<int32_t> bar = BarAt(event.x, event.y, client_width, client_height, &along);
      if (!bar || event.button != 1) break;
      pressed_bar_ = *bar;
      ScrollBarLayout l = LayoutOf(*bar, client_width, client_height);
      ScrollBarPart part = PartAt(l, along);
      // The grab distance keeps the thumb from jumping to the pointer: pressed at 50 on a thumb
      // starting at 40 it is 10, and a pointer later at 65 asks for a thumb start of 55.
      if (part == ScrollBarPart::kThumb) drag_ = ThumbDrag{*bar, along - l.thumb_start, bars_[*bar].pos};
      else actions.push_back({ActionOf(part), *bar, 0});
      break;
    }
    case PointerEvent::Kind::kMove: {
      if (!drag_) break;
      along = drag_->bar == kVertical ? event.y : event.x;
      int32_t pos = PositionAt(LayoutOf(drag_->bar, client_width, client_height), bars_[drag_->bar], along - drag_->grab);
      // Small moves can map to the same position; only a change is reported.
      if (pos == drag_->pos) break;
      drag_->pos = pos;
      actions.push_back({ScrollBarAction::Kind::kTrack, drag_->bar, pos});
      break;
    }
    case PointerEvent::Kind::kRelease: {
      if (!pressed_bar_) break;
      // The drop carries the last tracked position and comes before the end action, which closes
      // every press, dragged or not.
      if (drag_) actions.push_back({ScrollBarAction::Kind::kDrop, drag_->bar, drag_->pos});
      actions.push_back({ScrollBarAction::Kind::kEnd, *pressed_bar_, 0});
      pressed_bar_.reset();
      drag_.reset();
      break;
    }
    case PointerEvent::Kind::kWheel:
      break;
  }
  return actions;
}

}  // namespace platform
