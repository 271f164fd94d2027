// Painting display items into a window's surface, checked on the pixels.
#include <gtest/gtest.h>

#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/paint.h"
#include "window_fixture.h"

namespace {

constexpr platform::Colour kWhite = 0xFFFFFF;

// Counts every pixel that is not pure white, so coloured and antialiased ones count too. The
// rectangle is clipped to the bitmap and its right and bottom edges are excluded.
int Dark(const platform::Bitmap& b, const platform::Rect& r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(b.height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(b.width(), r.right); ++x) n += b.PixelAt(x, y) != kWhite;
  return n;
}

// Converts through the window, so the result matches the surface at its current scroll position.
platform::Rect ClientRect(OWindow* w, const TwidRect& r) {
  return {TwidsToClientX(w, r.left), TwidsToClientY(w, r.top), TwidsToClientX(w, r.right),
          TwidsToClientY(w, r.bottom)};
}

}  // namespace

TEST(Paint, TextAndRectangleLandInTheirBoxes) {
  auto w = TestWindow(400, 300);
  w->current_x = 1200;
  w->current_y = 1200;
  AddTextItem(w.get(), "Hello");
  w->current_x = 1200;
  w->current_y = 2400;
  w->pen_width = 26;  // two pixels
  w->pen_colour = platform::MakeColour(200, 0, 0);
  // The hollow brush leaves the inside white, which the check at (150, 240) relies on.
  w->brush = w->brush_cache->Get({platform::kBsHollow, 0, 0});
  w->brush_style = platform::kBsHollow;
  AddRectItem(w.get(), 2400, 1200);
  PaintPending(w.get());
  platform::Bitmap picture = w->surface->Snapshot();

  platform::Rect text = ClientRect(w.get(), w->cells->items->rect);
  EXPECT_EQ(text, (platform::Rect{96, 96, 126, 107}));
  EXPECT_GT(Dark(picture, text), 20);
  platform::Rect around{text.left - 5, text.top - 5, text.right + 5, text.bottom + 5};
  // Equal counts in the box and in one 5 pixels larger on each side prove that no ink falls
  // outside the text's box.
  EXPECT_EQ(Dark(picture, around), Dark(picture, text));

  // The rectangle's outline runs along 1200..3600 x 2400..3600 twids: 96..288 x 192..288.
  EXPECT_EQ(picture.PixelAt(96, 240), platform::MakeColour(200, 0, 0));
  EXPECT_EQ(picture.PixelAt(150, 192), platform::MakeColour(200, 0, 0));
  EXPECT_EQ(picture.PixelAt(150, 240), kWhite);
  EXPECT_EQ(picture.PixelAt(80, 240), kWhite);
}

TEST(Paint, SecondPageAtZoomIsPaintedWhenScrolledTo) {
  auto w = TestWindow(300, 200);
  w->zoom = 0.5;
  w->current_x = 1200;
  w->current_y = 14025 + 1200;
  w->brush_colour = 0;
  AddRectItem(w.get(), 1200, 1200);
  // Scrolls to 14025 twids, so the rectangle starts 1200 twids below the top of the view. At half
  // size its side is 96 * 0.5 = 48 pixels, about 2300 in area, well over the 1000 asked for. The
  // last check looks at its middle, 600 twids in from each edge.
  w->scroll_y = TwidsToPixelsY(w.get(), 14025);
  w->pending_paint = {};
  PaintWindow(w.get(), {0, 0, 300, 200}, true);
  platform::Bitmap picture = w->surface->Snapshot();
  EXPECT_GT(Dark(picture, {0, 0, 300, 200}), 1000);
  EXPECT_EQ(picture.PixelAt(TwidsToClientX(w.get(), 1800), TwidsToClientY(w.get(), 14025 + 1800)), 0u);
}

TEST(Paint, XorItemPaintedTwiceRestores) {
  auto w = TestWindow(200, 200);
  w->raster_operation = platform::kR2XorPen;
  // White XOR white gives black, so the first painting shows the line on the white ground; the
  // second turns the same pixels back to white. The line spans 1380 / 12.5, about 110 pixels each
  // way, hence more than 50 dark ones.
  w->pen_colour = 0xFFFFFF;
  w->current_x = 120;
  w->current_y = 120;
  AddLineItem(w.get(), 1500, 1500);
  PaintWindow(w.get(), {0, 0, 200, 200}, false);
  EXPECT_GT(Dark(w->surface->Snapshot(), {0, 0, 200, 200}), 50);
  PaintWindow(w.get(), {0, 0, 200, 200}, false);
  EXPECT_EQ(Dark(w->surface->Snapshot(), {0, 0, 200, 200}), 0);
}

TEST(Paint, HiddenUntilOutputShowsAtTheFirstItem) {
  auto w = TestWindow(100, 100);
  w->flags |= kWfHiddenUntilOutput;
  EXPECT_FALSE(w->surface->visible());
  // Adding the item is enough to show the surface; no paint call is needed. The flag is cleared
  // with it, so this happens once.
  AddRectItem(w.get(), 100, 100);
  EXPECT_TRUE(w->surface->visible());
  EXPECT_FALSE(w->flags & kWfHiddenUntilOutput);
}

TEST(Paint, AFieldShowsItsPromptItsFramedBoxAndItsValue) {
  auto w = TestWindow(400, 300);
  FieldData field;
  field.prompt = "Name";
  field.value = "Al";
  field.face = "Courier New";
  field.size = 10;
  // Box 2400..4800 x 1200..: 192..384 x 96.. pixels; the frame starts 24 twids left of it.
  FieldData* record = AddFieldItem(w.get(), field, 2400, 1200, 2400);
  PaintPending(w.get());
  platform::Bitmap picture = w->surface->Snapshot();
  platform::Rect box = ClientRect(w.get(), record->box);
  platform::Rect prompt = ClientRect(w.get(), w->cells->items->rect);
  // The item's rectangle spans prompt and box together, so it is cut one pixel short of the frame;
  // otherwise the frame's own pixels would pass for the prompt.
  prompt.right = TwidsToClientX(w.get(), record->box.left - 24) - 1;
  EXPECT_GT(Dark(picture, prompt), 20);
  // 24 twids are 1.92 pixels, so the left frame line falls 2 pixels before the box. The right one
  // lies on the box's last column, and the count of the value below leaves that column out.
  EXPECT_EQ(picture.PixelAt(box.left - 2, (box.top + box.bottom) / 2), 0u);
  EXPECT_EQ(picture.PixelAt(box.right - 1, (box.top + box.bottom) / 2), 0u);
  EXPECT_GT(Dark(picture, {box.left, box.top + 1, box.right - 1, box.bottom - 1}), 10);
}
