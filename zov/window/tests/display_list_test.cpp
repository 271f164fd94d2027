// Page cells, item flags, text placement, hit tests and removal.
#include <gtest/gtest.h>

#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/links.h"
#include "zov/window/twids.h"
#include "zov/window/windows.h"
#include "window_fixture.h"

namespace {

// The order is that of the list, not of the positions on the page, which lets a test check where a
// new cell was linked in.
std::vector<TwidRect> CellRects(OWindow* w) {
  std::vector<TwidRect> rects;
  for (PageCell* c = w->cells; c; c = c->next) rects.push_back(c->rect);
  return rects;
}

int ItemCount(PageCell* c) {
  int n = 0;
  for (DisplayItem* i = c->items; i; i = i->next) ++n;
  return n;
}

// Last in list order, which is the newest item only while additions go to the last cell that has
// items.
DisplayItem* LastItem(OWindow* w) {
  DisplayItem* last = nullptr;
  for (PageCell* c = w->cells; c; c = c->next)
    for (DisplayItem* i = c->items; i; i = i->next) last = i;
  return last;
}

// Sets the output position, from which the next added item starts.
void At(OWindow* w, int32_t x, int32_t y) {
  w->current_x = x;
  w->current_y = y;
}

}  // namespace

// Cells are bands 14025 high here, so y = 20000 falls in the band starting at 14025 and y = 100 in
// the one starting at 0. The x position makes no new cell.
TEST(PageCells, BandsAndOrder) {
  auto w = TestWindow();
  At(w.get(), 0, 0);
  AddRectItem(w.get(), 100, 100);
  At(w.get(), 20000, 100);
  AddRectItem(w.get(), 100, 100);  // far right in the same band: same cell
  ASSERT_EQ(CellRects(w.get()).size(), 1u);
  EXPECT_EQ(ItemCount(w->cells), 2);

  auto v = TestWindow();
  At(v.get(), 0, 20000);
  AddRectItem(v.get(), 100, 100);
  At(v.get(), 0, 100);
  AddRectItem(v.get(), 100, 100);
  std::vector<TwidRect> cells = CellRects(v.get());
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].top, 14025);  // the head is never displaced
  EXPECT_EQ(cells[1].top, 0);
  EXPECT_EQ(FindPageCell(v.get(), 50, 14025, true)->rect.top, 0);  // a border belongs to the upper cell
}

// Zero and negative page sizes both act as 1, which makes the cell one unit wide and high at the
// item's own position.
TEST(PageCells, ZeroPageSizeDoesNotDivideByZero) {
  auto w = TestWindow();
  w->page_width = 0;
  w->page_height = -5;
  At(w.get(), 30, 40);
  AddRectItem(w.get(), 10, 10);
  EXPECT_EQ(w->cells->rect, (TwidRect{30, 40, 31, 41}));
}

// The line runs upwards from y = 14100 to 13000. It is filed under its start, so its box, widened
// by 40, begins at 12960, above the top of its own cell.
TEST(PageCells, LineLivesInTheCellOfItsStart) {
  auto w = TestWindow();
  At(w.get(), 100, 14100);
  AddLineItem(w.get(), 100, 13000);
  ASSERT_NE(w->cells, nullptr);
  EXPECT_EQ(w->cells->rect.top, 14025);
  EXPECT_EQ(w->cells->items->rect.top, 13000 - 40);
}

TEST(Items, FlagsTakenFromTheWindow) {
  auto w = TestWindow();
  w->flags |= 2 | kWfNewItemsExcluded;  // layer 2
  AddTextItem(w.get(), "a");
  // The exclusion flag replaces the layer bits for a text, while the rectangle below takes layer 2
  // and no exclusion.
  EXPECT_EQ(LastItem(w.get())->flags, kIfExcluded);  // starts from 4: layer 0
  AddRectItem(w.get(), 10, 10);
  EXPECT_EQ(LastItem(w.get())->flags, 2);

  // Clears the layer bits and the exclusion, so the checks below see only the capture and brush
  // flags.
  w->flags &= ~(3u | kWfNewItemsExcluded);
  // With both ids set, the expected 9 shows that the capture id wins for an ellipse.
  w->mouse_id = 7;
  w->capture_id = 9;
  w->brush_style = platform::kBsHollow;
  AddEllipseItem(w.get(), 10, 10);
  EXPECT_EQ(LastItem(w.get())->mouse_id, 9);
  EXPECT_EQ(LastItem(w.get())->flags, kIfFromCapture | kIfHollowBrush);
  AddPolygonItem(w.get(), {{0, 0}, {10, 0}, {0, 10}});
  EXPECT_EQ(LastItem(w.get())->flags, kIfFromCapture);  // polygons ignore the hollow brush
  AddProgressBarItem(w.get(), 10, 10);
  EXPECT_EQ(LastItem(w.get())->mouse_id, 7);  // progress bars keep the window's mouse id
}

TEST(Items, TextPlacementByJustification) {
  auto w = TestWindow();
  // Courier New 8 points at 96 dpi: 10-pixel characters 6 pixels wide, 11-pixel cells.
  At(w.get(), 1200, 1200);
  // Five characters of 6 pixels are 30 pixels. At 96 dpi a pixel is 12.5 twids, so the box is 375
  // wide, and its 11 pixels of height, 137.5, round to 138.
  AddTextItem(w.get(), "Hello");
  DisplayItem* item = LastItem(w.get());
  EXPECT_EQ(item->rect, (TwidRect{1200, 1200, 1200 + 375, 1200 + 138}));
  EXPECT_EQ(w->current_x, 1575);
  EXPECT_EQ(w->current_y, 1200);
  EXPECT_EQ(std::get<TextData>(item->data).font->face, "Courier New");

  // The text ends at the output position instead of starting there, and the position does not
  // advance.
  w->justification = 2 + 8;
  At(w.get(), 1000, 0);
  AddTextItem(w.get(), "Hello");
  EXPECT_EQ(LastItem(w.get())->rect, (TwidRect{1000 - 375, 0, 1000, 138}));
  EXPECT_EQ(w->current_x, 1000);

  // The left edge would be 100 - 375 = -275.
  w->justification = 2 + 8;
  At(w.get(), 100, 50);
  AddTextItem(w.get(), "Hello");
  EXPECT_EQ(LastItem(w.get())->rect.left, 0);  // raised to 0

  w->justification = 1 + 4;
  At(w.get(), 0, 0);
  AddTextItem(w.get(), "a\nb");
  // Two lines of 11 pixels make 275 twids, yet the output position moves down by only 200: the
  // line advance is not the box height.
  EXPECT_EQ(LastItem(w.get())->rect.bottom, PixelsToTwidsY(w.get(), 2 * 11));
  EXPECT_EQ(w->current_y, 200);
  EXPECT_EQ(w->current_x, 0);
}

TEST(Items, RotatedTextBoxAndClipRectangle) {
  auto w = TestWindow();
  // The angle is in tenths of a degree.
  w->font_angle = 900;
  At(w.get(), 2000, 3000);
  AddTextItem(w.get(), "Hello");
  DisplayItem* item = LastItem(w.get());
  // Turned a quarter: the box rises from the start by the text's width.
  EXPECT_EQ(item->rect.bottom, 3000);
  // The degree constant makes the angle a hair above a quarter turn: one corner's y comes
  // out a hair below 2625 and truncates to 2624.
  EXPECT_EQ(item->rect.top, 2624);
  EXPECT_EQ(std::get<TextData>(item->data).start_x, 2000);
  EXPECT_EQ(w->current_x, item->rect.right);

  w->font_angle = 0;
  // A clip rectangle that is set becomes the item's box as it stands, whatever the text's size or
  // the output position.
  w->clip_rect = {10, 20, 3000, 400};
  AddTextItem(w.get(), "Hello");
  EXPECT_EQ(LastItem(w.get())->rect, w->clip_rect);
}

TEST(Items, DifferentColoursGiveDifferentFontEntries) {
  auto w = TestWindow();
  AddTextItem(w.get(), "a");
  AddTextItem(w.get(), "b");
  w->text_colour = 0xFF;
  AddTextItem(w.get(), "c");
  // The first two texts share an entry; only the new colour adds one.
  EXPECT_EQ(w->font_cache->size(), 2u);
}

TEST(Items, HitTestPrefersLinesThenTheTopmostItem) {
  auto w = TestWindow();
  w->mouse_id = 1;
  At(w.get(), 0, 0);
  AddRectItem(w.get(), 1000, 1000);
  w->mouse_id = 2;
  AddRectItem(w.get(), 500, 500);
  // Both rectangles contain this point and the later one wins; the next point lies only in the
  // larger one.
  EXPECT_EQ(ItemAt(w.get(), 100, 100)->mouse_id, 2);
  EXPECT_EQ(ItemAt(w.get(), 800, 800)->mouse_id, 1);
  w->mouse_id = 3;
  At(w.get(), 0, 900);
  AddLineItem(w.get(), 1000, 900);
  EXPECT_EQ(ItemAt(w.get(), 800, 900)->mouse_id, 3);
  // A point inside the frozen rectangle hits nothing, though items lie under it.
  w->frozen_rect = {0, 0, 2000, 2000};
  EXPECT_EQ(ItemAt(w.get(), 100, 100), nullptr);
}

TEST(Items, PolygonHitAndBounds) {
  auto w = TestWindow();
  w->mouse_id = 5;
  AddPolygonItem(w.get(), {{0, 0}, {1200, 0}, {0, 1200}});
  EXPECT_NE(ItemAt(w.get(), 100, 100), nullptr);
  EXPECT_EQ(ItemAt(w.get(), 1100, 1100), nullptr);  // inside the box, outside the triangle
  // The right and bottom maxima start from 0, so points that are all negative still give 0 there.
  // Without points the starting values come back unchanged.
  EXPECT_EQ(PolygonBounds({{-5, -6}, {-1, -2}}), (TwidRect{-5, -6, 0, 0}));
  EXPECT_EQ(PolygonBounds({}), (TwidRect{0x7FFFFFFF, 0x7FFFFFFF, 0, 0}));
}

TEST(Items, RemovalKeepsTheListWhole) {
  auto w = TestWindow();
  w->link_url = "http://example.test/a";
  AddTextItem(w.get(), "first");
  DisplayItem* first = LastItem(w.get());
  w->link_url = "http://example.test/b";
  AddTextItem(w.get(), "second");
  DisplayItem* second = LastItem(w.get());
  w->link_url.clear();
  w->mouse_id = 4;
  AddRectItem(w.get(), 10, 10);
  // Only the rectangle carries id 4, so both texts stay.
  RemoveItemsById(w.get(), 4);
  EXPECT_EQ(ItemCount(w->cells), 2);
  RemoveItem(w.get(), first);
  // Removing the first text must not disturb the link kept for the second.
  EXPECT_EQ(LinkOfItem(second), "http://example.test/b");
  EXPECT_EQ(LinkOfItem(first), "");
  // The cell's tail moved back: a new item goes after the survivor.
  w->mouse_id = 0;
  AddRectItem(w.get(), 10, 10);
  EXPECT_EQ(ItemCount(w->cells), 2);
  EXPECT_EQ(w->cells->items, second);
  EXPECT_EQ(second->next->kind, kItemRectangle);

  At(w.get(), 0, 0);
  AddRectItem(w.get(), 10, 10);
  // The rectangle covers every item. The emptied cell itself stays in the list, and its tail must
  // be null as well, or the next addition would link to a removed item.
  RemoveItemsInRect(w.get(), {-100, -100, 5000, 5000});
  EXPECT_EQ(w->cells->items, nullptr);
  EXPECT_EQ(w->cells->tail, nullptr);
  FreeDisplayList(w.get());
}

TEST(Items, ExtentAndWindowHasItems) {
  auto w = TestWindow();
  At(w.get(), 100, 200);
  AddRectItem(w.get(), 1000, 500);
  At(w.get(), 10000, 100);
  AddRectItem(w.get(), 100, 5000);  // beyond the page width: not counted
  // The result is the first item's bottom, 200 + 500. The second starts at x = 10000, past the
  // 9900 page width, so its bottom of 5100 is left out here, though both extents do count it.
  EXPECT_EQ(WindowHasItems(w.get()), 700);
  EXPECT_EQ(w->extent_right, 10100);
  w->extent_right = 0;
  RecomputeExtent(w.get());
  EXPECT_EQ(w->extent_right, 10100);
  EXPECT_EQ(w->extent_bottom, 5100);
}

TEST(Items, DumpShowsItemsAndTexts) {
  auto w = TestWindow();
  At(w.get(), 1200, 1200);
  AddTextItem(w.get(), "Hello \"you\"");
  At(w.get(), 0, 0);
  AddLineItem(w.get(), 100, 100);
  std::string dump = DumpDisplayList(w.get());
  EXPECT_NE(dump.find("cell 0 0 9900 14025\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  text 1200 1200 "), std::string::npos) << dump;
  // Quotes inside a text are dumped with a backslash before them.
  EXPECT_NE(dump.find("\"Hello \\\"you\\\"\" font=\"Courier New\" 8"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  line -40 -40 140 140 flags=0x0 id=0 from=0,0 to=100,100"), std::string::npos) << dump;
}

TEST(Items, WindowOutputSplitsLinesAndReturnsToTheIndent) {
  auto w = TestWindow();
  // The sink is given no window; its output goes to whichever window is current.
  SetCurrentOutputWindow(w.get());
  w->indent = 500;
  At(w.get(), 1000, 0);
  WindowSink sink;
  sink.Write("abc\r\n", 5);
  // The line starts with the escape character, code 27, and is dropped whole. It does not advance
  // the position either: y ends at 200, the single step made by the "abc" line.
  sink.Write("\33escape line\n", 13);
  // Reset so that the global does not keep pointing at a window that dies with this test.
  SetCurrentOutputWindow(nullptr);
  std::string dump = DumpDisplayList(w.get());
  EXPECT_NE(dump.find("  text 1000 0 1225 138 flags=0x0 id=0 \"abc\""), std::string::npos) << dump;
  EXPECT_EQ(dump.find("escape"), std::string::npos) << dump;
  EXPECT_EQ(w->current_x, 500);
  EXPECT_EQ(w->current_y, 200);
}
