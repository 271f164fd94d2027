// Twid conversions with their horizontal and vertical rounding.
#include <gtest/gtest.h>

#include "zov/window/twids.h"

namespace {

// Makes a bare record without a surface or thread. The conversions here take their resolution,
// zoom and offsets from the record, so a test can set these directly.
std::unique_ptr<OWindow> WindowAt(int32_t dpi, double zoom) {
  auto w = NewOWindowRecord();
  w->dpi_x = w->dpi_y = dpi;
  w->zoom = zoom;
  return w;
}

}  // namespace

TEST(Twids, ConversionTable) {
  // There are 1200 twids to an inch, so at 96 dots an inch a pixel is 12.5 twids. One pixel gives
  // 13 and minus one gives -13: halves round away from zero. Going back, 6 twids are 0.48 of a
  // pixel and give 0, while 7 are 0.56 and give 1.
  struct Case {
    int32_t dpi;
    double zoom;
    enum { kPxToTwX, kPxToTwY, kTwToPxX, kTwToPxY } conversion;
    int32_t in;
    int32_t want;
  } cases[] = {
      {96, 1.0, Case::kPxToTwX, 1, 13},      {96, 1.0, Case::kPxToTwY, 1, 13},
      {96, 1.0, Case::kPxToTwX, -1, -13},    {96, 1.0, Case::kPxToTwY, -1, -13},
      {96, 1.0, Case::kTwToPxX, 1200, 96},   {96, 1.0, Case::kTwToPxY, 1200, 96},
      {96, 1.0, Case::kTwToPxX, 6, 0},       {96, 1.0, Case::kTwToPxY, 6, 0},
      {96, 1.0, Case::kTwToPxX, 7, 1},       {96, 1.0, Case::kTwToPxY, 7, 1},
      {96, 1.0, Case::kTwToPxX, -7, -1},     {96, 1.0, Case::kTwToPxY, -7, -1},
      {96, 1.0, Case::kTwToPxX, 9900, 792},  {96, 1.0, Case::kTwToPxY, 14025, 1122},
      // The two axes round differently.
      {96, 0.5, Case::kPxToTwX, 2, 50},      {96, 0.5, Case::kPxToTwY, 2, 51},
      {96, 0.9, Case::kTwToPxX, 7, 0},       {96, 0.9, Case::kTwToPxY, 7, 1},
      {120, 1.0, Case::kPxToTwX, 100, 1000}, {120, 1.0, Case::kPxToTwY, 100, 1000},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh record, so no zoom or resolution carries over from the row before.
    auto w = WindowAt(c.dpi, c.zoom);
    int32_t got = 0;
    switch (c.conversion) {
      case Case::kPxToTwX: got = PixelsToTwidsX(w.get(), c.in); break;
      case Case::kPxToTwY: got = PixelsToTwidsY(w.get(), c.in); break;
      case Case::kTwToPxX: got = TwidsToPixelsX(w.get(), c.in); break;
      case Case::kTwToPxY: got = TwidsToPixelsY(w.get(), c.in); break;
    }
    EXPECT_EQ(got, c.want) << "dpi " << c.dpi << " zoom " << c.zoom << " conversion " << c.conversion << " of "
                           << c.in;
  }
}

TEST(Twids, ScrollOriginAppliesAfterToClientAndBeforeToTwids) {
  auto w = WindowAt(96, 1.0);
  w->scroll_x = 100;
  w->scroll_y = 50;
  // 1200 twids are 96 pixels from the picture's origin. The scroll origin is in pixels and is
  // subtracted after the conversion, which gives -4 here: left of the visible area.
  EXPECT_EQ(TwidsToClientX(w.get(), 1200), 96 - 100);
  EXPECT_EQ(TwidsToClientY(w.get(), 1200), 96 - 50);
  EXPECT_EQ(PixelsToTwidsXScrolled(w.get(), 0), PixelsToTwidsX(w.get(), 100));
  // The way back adds the scroll origin first: client pixel 46 is picture pixel 96, which is 1200
  // twids.
  EXPECT_EQ(PixelsToTwidsYScrolled(w.get(), 46), 1200);
}

TEST(Twids, PrinterPageConversions) {
  auto w = WindowAt(96, 1.0);
  w->print_dpi_x = w->print_dpi_y = 600;
  EXPECT_EQ(TwidsToDeviceX(w.get(), 1200), 600);
  EXPECT_EQ(TwidsToDeviceY(w.get(), -3), -2);  // (-1800 - 600) / 1200
  w->printer_margin_x = 120;
  w->print_origin_x = 10;
  w->physical_offset_x = 25;
  // The margin is in twids and comes off before the conversion, the print origin is in device dots
  // and comes off after it: 1320 - 120 = 1200 twids, 600 dots, less 10.
  EXPECT_EQ(TwidsToPageX(w.get(), 1320), 600 - 10);
  w->flags |= kWfSubtractPhysicalOffset;
  // The physical offset of 25 was already set for the check above but counts only once the flag is
  // on.
  EXPECT_EQ(TwidsToPageX(w.get(), 1320), 600 - 10 - 25);
  w->zoom = 0.5;
  EXPECT_EQ(TwidsToDeviceX(w.get(), 1201), 300);  // divided first, then zoomed
}

TEST(Twids, ExtremeValuesWrapInsteadOfFaulting) {
  auto w = WindowAt(96, 1.0);
  // 2^31 - 1 pixels times 1200 wraps around as 32-bit arithmetic does; no trap.
  (void)PixelsToTwidsX(w.get(), INT32_MAX);
  (void)TwidsToPixelsX(w.get(), INT32_MIN);
  w->zoom = 1e300;
  // 5e300 does not fit in 32 bits. The expected INT32_MIN is what an x86 conversion gives for a
  // value out of range.
  EXPECT_EQ(ZoomScale(w.get(), 5), INT32_MIN);
}
