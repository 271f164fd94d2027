// Where a drawn scroll bar puts its arrows and thumb, what lies under the pointer, and the
// position a dragged thumb stands for.
#include <gtest/gtest.h>

#include "platform/gdi/scroll_bar_geometry.h"

using namespace platform;

TEST(ScrollBarGeometry, TheThumbShowsThePositionWithinTheRange) {
  struct Case {
    int32_t length;
    ScrollBarState state;
    int32_t arrow, thumb_start, thumb_size;
  };
  const Case cases[] = {
      {234, {true, 0, 100, 0, 0}, 17, 17, 17},     // no page: a square thumb at the top
      {234, {true, 0, 100, 0, 100}, 17, 200, 17},  // at the end of the trough
      {234, {true, 0, 100, 0, 50}, 17, 108, 17},   // half way: 17 + 50 * 183 / 100
      {234, {true, 0, 99, 50, 50}, 17, 117, 100},  // a page of half the range is half the trough
      {234, {true, 0, 99, 50, 80}, 17, 117, 100},  // positions past the last page stay there
      {20, {true, 0, 100, 0, 50}, 10, 0, 0},       // too short for a thumb: arrows share it
      {234, {true, 5, 5, 0, 5}, 17, 0, 0},         // an empty range has no thumb
  };
  for (const Case& c : cases) {
    ScrollBarLayout l = LayOutScrollBar(c.length, c.state);
    EXPECT_EQ(l.arrow, c.arrow) << c.length << " pos " << c.state.pos;
    EXPECT_EQ(l.thumb_start, c.thumb_start) << c.length << " pos " << c.state.pos;
    EXPECT_EQ(l.thumb_size, c.thumb_size) << c.length << " pos " << c.state.pos;
  }
}

TEST(ScrollBarGeometry, PointsFindTheirPartAndADraggedThumbItsPosition) {
  ScrollBarState state{true, 0, 100, 0, 50};
  ScrollBarLayout l = LayOutScrollBar(234, state);
  EXPECT_EQ(PartAt(l, 0), ScrollBarPart::kLineBack);
  EXPECT_EQ(PartAt(l, 16), ScrollBarPart::kLineBack);
  EXPECT_EQ(PartAt(l, 17), ScrollBarPart::kPageBack);
  EXPECT_EQ(PartAt(l, 110), ScrollBarPart::kThumb);
  EXPECT_EQ(PartAt(l, 125), ScrollBarPart::kPageForward);
  EXPECT_EQ(PartAt(l, 233), ScrollBarPart::kLineForward);
  // Dragged back to where it stands, the thumb keeps its position; to the ends, the range's.
  EXPECT_EQ(PositionAt(l, state, l.thumb_start), 50);
  EXPECT_EQ(PositionAt(l, state, 0), 0);
  EXPECT_EQ(PositionAt(l, state, 1000), 100);
  ScrollBarState offset{true, 10, 20, 0, 10};
  EXPECT_EQ(PositionAt(LayOutScrollBar(234, offset), offset, 17 + 100), 15);  // 100 of 183 pixels: 5.46 of 10
}
