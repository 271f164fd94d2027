// The viewer in process: units and slots, how output moves the position and makes items,
// fonts, erasing, and painting and saving runs far down the sheet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "reports/runtime/viewerstore.h"
#include "reports/runtime/windowviewer.h"

namespace {

// Drives the viewer's store and painting in the test's own process, with no window. Coord sets the
// position, characters gather into a run there, and a line feed, a move or EndRun turns the run
// into an item. Items then lists the store as Placed values that can be compared whole, while the
// painting tests draw on a bitmap in memory and count its dark pixels. Positions are in twids,
// 1,200 to the inch, and pixels are 96 to the inch on the screen.
struct Placed {
  int32_t x, y;
  int32_t kind;
  std::string text;
  bool operator==(const Placed&) const = default;
};

// Lets googletest print the runs when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Placed& run) {
  return out << "{" << run.x << ", " << run.y << ", " << run.kind << ", \"" << run.text << "\"}";
}

// Walks the slots from the top of the sheet down and the linked items within each, so the result
// follows position more than printing order: a run printed last but near the top comes early.
std::vector<Placed> Items(const ViewerStore& store) {
  std::vector<Placed> runs;
  for (int32_t slot = 0; slot <= store.LastSlot(); ++slot) {
    for (ViewerItem* item = store.First(slot); item; item = item->next.load()) {
      runs.push_back({item->x, item->y, item->kind, item->text});
    }
  }
  return runs;
}

void Print(ViewerStore& store, std::string_view bytes) {
  // The cast keeps bytes above 127 from turning negative where char is signed.
  for (char c : bytes) store.Char(static_cast<uint8_t>(c));
}

TEST(ViewerUnits, TwidsPixelsAndSlotsRoundAsTheSheetDoes) {
  struct Case {
    int32_t twids, pixels;
  } toPixels[] = {{1200, 96}, {-1200, -96}, {6, 0}, {7, 1}, {-7, -1}, {INT32_MAX, 171798692}};
  // A pixel is 12.5 twids, rounded to the nearest and alike on both sides of zero: 6 gives 0.48
  // and so 0, 7 gives 0.56 and so 1.
  for (const Case& c : toPixels) EXPECT_EQ(TwidsToPixels(c.twids, kScreenDpi), c.pixels) << c.twids;
  struct Back {
    int32_t pixels, twids;
  } toTwids[] = {{96, 1200}, {1, 13}, {-1, -13}, {0, 0}};
  // The way back rounds halves away from zero, so one pixel, 12.5 twids, becomes 13.
  for (const Back& c : toTwids) EXPECT_EQ(PixelsToTwids(c.pixels, kScreenDpi), c.twids) << c.pixels;
  struct Slot {
    int32_t y, slot;
  } slots[] = {{-5000, 0}, {599, 0}, {600, 1}, {1799, 1}, {INT32_MAX, 1789570}};
  // A slot is one inch centred on its line: 600 to 1799 fall in slot 1, as (y + 600) / 1200.
  // Positions above the sheet go to slot 0, and at the largest y that sum must not overflow 32
  // bits.
  for (const Slot& c : slots) EXPECT_EQ(SlotOf(c.y), c.slot) << c.y;
}

TEST(ViewerOutput, ALineFeedMakesTheRunAnItemWhereItWasPrintedAndMovesDownALine) {
  ViewerStore store;
  store.Coord(500, 2400);
  Print(store, "AB\n");
  // The line height comes from the font in use, so the test asks for it instead of assuming a
  // number.
  int32_t line = store.CurrentFont().lineHeight;
  ASSERT_GT(line, 0);
  EXPECT_EQ(Items(store), (std::vector<Placed>{{500, 2400, 0, "AB"}}));
  EXPECT_EQ(store.X(), 500);
  EXPECT_EQ(store.Y(), 2400 + line);
}

// A page is 14025 high. From 20000, on the second page, a form feed goes to 28050, the top of the
// third; from 14025 it still moves a full page. A carriage return changes x alone, and text leaves
// the position where its run began.
TEST(ViewerOutput, ControlBytesMoveThePositionAndPrintingDoesNot) {
  struct Case {
    const char* name;
    int32_t x, y;
    std::string bytes;
    int32_t toX, toY;
  } cases[] = {
      {"form feed", 300, 20000, "\f", 0, 28050},
      {"form feed at a page top", 0, 14025, "\f", 0, 28050},
      {"carriage return", 700, 3000, "\r", 0, 3000},
      {"text", 700, 3000, "some text", 700, 3000},
  };
  for (const Case& c : cases) {
    ViewerStore store;
    store.Coord(c.x, c.y);
    Print(store, c.bytes);
    EXPECT_EQ(store.X(), c.toX) << c.name;
    EXPECT_EQ(store.Y(), c.toY) << c.name;
  }
}

TEST(ViewerOutput, TheLastRunAndTextBeforeARectangleStayWhereTheyWerePrintedAndCommandLinesAreNotShown) {
  ViewerStore store;
  store.Coord(100, 100);
  Print(store, "T");
  store.Rect(500, 50);
  store.Coord(0, 4800);
  // The literal is split because the c of "clear" would be read as another hex digit of \x1b. The
  // command runs from the escape to the line feed and vanishes with it, so A and B join in one run
  // and y does not move.
  Print(store, "A\x1b" "clear 1 2\nB");
  store.EndRun();
  EXPECT_EQ(Items(store), (std::vector<Placed>{{100, 100, 0, "T"}, {100, 100, kRectangleKind, ""}, {0, 4800, 0, "AB"}}));
  EXPECT_EQ(store.X(), 0);
  EXPECT_EQ(store.Y(), 4800);
}

TEST(ViewerOutput, AFaceAndSizeKeepTheirFontIndexAndOnlyAnExactMatchIsTheSame) {
  ViewerStore store;
  struct Step {
    const char* face;
    int32_t size;
  } steps[] = {{"Arial", 10}, {"Arial", 12}, {"arial", 10}, {"Arial", 10}, {"Courier New", 8}};
  int32_t y = 0;
  for (const Step& step : steps) {
    store.Font(step.face, step.size);
    store.Coord(0, y += 1200);
    Print(store, step.face);
    store.EndRun();
  }
  std::vector<int32_t> kinds;
  for (const Placed& run : Items(store)) kinds.push_back(run.kind);
  // Index 0 is Courier New 8, the font a new store starts with, so asking for it adds none.
  // "arial" differs from "Arial" in case and gets an index of its own, 3, while the second Arial
  // 10 finds 1 again.
  EXPECT_EQ(kinds, (std::vector<int32_t>{1, 2, 3, 1, 0}));
}

TEST(ViewerOutput, FontsAreAskedForByPointSizeAndAPrintersSizeEightIsNarrowed) {
  platform::LogFont screen = ViewerLogFont("Courier New", 8, 96, false);
  // The height is size * dpi / 72 cut to a whole number: 8 * 96 / 72 is 10.67 and gives 10, and at
  // 600 dpi 66.67 gives 66. A negative height asks for the height of the characters without the
  // leading.
  EXPECT_EQ(screen.height, -10);
  EXPECT_EQ(screen.width, 0);
  platform::LogFont printer = ViewerLogFont("Courier New", 8, 600, true);
  EXPECT_EQ(printer.height, -66);
  EXPECT_EQ(printer.width, 36);
  EXPECT_EQ(ViewerLogFont("Courier New", 9, 600, true).width, 0);
}

TEST(ViewerPrint, ThePageSizeChoosesPaperAndOrientation) {
  struct Case {
    int32_t width, height;
    int16_t paper, orientation;
  } cases[] = {
      {9900, 14025, platform::DMPAPER_A4, platform::DMORIENT_PORTRAIT},
      {14025, 9900, platform::DMPAPER_A4, platform::DMORIENT_LANDSCAPE},
      {16000, 14025, platform::DMPAPER_A3, platform::DMORIENT_LANDSCAPE},
      {14025, 14026, platform::DMPAPER_A3, platform::DMORIENT_PORTRAIT},
      {9900, 20000, platform::DMPAPER_A4, platform::DMORIENT_PORTRAIT},
  };
  for (const Case& c : cases) {
    platform::DevMode mode;
    // Starts from A5 landscape, a paper no row expects, so a paper size left unset shows; the
    // portrait rows do the same for orientation.
    mode.paperSize = platform::DMPAPER_A5;
    mode.orientation = platform::DMORIENT_LANDSCAPE;
    SetReportPaper(mode, c.width, c.height);
    EXPECT_EQ(mode.paperSize, c.paper) << c.width << " x " << c.height;
    EXPECT_EQ(mode.orientation, c.orientation) << c.width << " x " << c.height;
  }
}

TEST(ViewerOutput, EraseRemovesOnlyWhatStartsInTheAreaAndTheSlotTakesNewRunsAfter) {
  ViewerStore store;
  for (auto [x, y, text] : {std::tuple{0, 0, "a"}, std::tuple{2000, 0, "b"}, std::tuple{4000, 0, "c"},
                            std::tuple{2000, 6000, "d"}}) {
    store.Coord(x, y);
    Print(store, text);
    store.EndRun();
  }
  store.Coord(1000, 0);
  // The area starts at the current position, (1000, 0). It takes in b at x 2000 but neither c at
  // 4000 nor d, which is 6000 down.
  store.Erase(3000, 5000);
  store.Coord(2500, 100);
  Print(store, "e");
  store.EndRun();
  EXPECT_EQ(Items(store), (std::vector<Placed>{{0, 0, 0, "a"}, {4000, 0, 0, "c"}, {2500, 100, 0, "e"},
                                            {2000, 6000, 0, "d"}}));
}

// Dark pixels (the text's) in a band of rows of the picture.
int DarkPixels(platform::DeviceContext& dc, int32_t top, int32_t bottom, int32_t left = 0, int32_t right = -1) {
  // A negative right edge stands for the full width of the picture.
  if (right < 0) right = dc.width();
  int dark = 0;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, dc.height()); ++y) {
    for (int32_t x = left; x < right; ++x) {
      platform::Colour colour = dc.GetPixel(x, y);
      // The colour packs its three parts in the low 24 bits, eight each, and all of them must be
      // dark.
      dark += (colour & 0xFF) < 0x40 && (colour >> 8 & 0xFF) < 0x40 && (colour >> 16 & 0xFF) < 0x40;
    }
  }
  return dark;
}

TEST(ViewerPaint, RunsFarDownTheSheetArePaintedAndSaved) {
  WindowViewer viewer;
  // The slots lie on both sides of 65,536: a slot number cut to 16 bits would put 70000 at 4464.
  // Their positions, up to 84,000,000 twids, still fit in 32 bits.
  for (int32_t slot : {65999, 70000}) {
    viewer.Coord(0, slot * kTwidsPerInch);
    for (char c : "Deep run " + std::to_string(slot)) viewer.Char(static_cast<uint8_t>(c));
    viewer.EndRun();
  }
  platform::Bitmap picture(400, 100, 0xFFFFFF);
  platform::DeviceContext dc(picture);
  for (int32_t slot : {65999, 70000}) {
    dc.FillRect({0, 0, 400, 100}, {platform::kBsSolid, 0xFFFFFF, 0});
    int32_t top = slot * kTwidsPerInch;
    // The last value is the run's top in pixels, 79,198,800 / 12.5 = 6,335,904 for slot 65999,
    // which brings the run to the top of the small picture.
    ViewerDevice device{dc, kScreenDpi, kScreenDpi, 0, TwidsToPixels(top, kScreenDpi)};
    viewer.PaintViewer(device, top, top + 1200);
    EXPECT_GT(DarkPixels(dc, 0, 20), 20) << slot;
  }
  std::string path = testing::TempDir() + "viewer-save-" + std::to_string(getpid()) + ".txt";
  SaveViewerText(viewer.store(), path);
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "Deep run 65999\r\nDeep run 70000\r\n");
  std::filesystem::remove(path);
}

TEST(ViewerPaint, AClickSelectsTheRunUnderItAmongThoseOfItsLine) {
  WindowViewer viewer;
  viewer.Coord(0, 0);
  viewer.Char('A');
  viewer.Char('B');
  // Moving on makes AB an item of its own, so the line holds two runs to choose between.
  viewer.Coord(3000, 0);
  viewer.Char('C');
  viewer.Char('D');
  viewer.EndRun();
  platform::Bitmap picture(400, 40, 0xFFFFFF);
  platform::DeviceContext dc(picture);
  const int32_t cd = TwidsToPixels(3000, kScreenDpi);
  struct Case {
    int32_t x;
    bool abMarked, cdMarked;
  } cases[] = {{100, true, false}, {3100, false, true}};
  for (const Case& c : cases) {
    // The point is given in twids: 100 lies within AB and 3100 within CD, which starts at 3000, or
    // pixel 240.
    viewer.SelectRunAt(c.x, 200);
    // The bitmap serves both cases, so it is painted white again or the first marking would still
    // be counted.
    dc.FillRect({0, 0, 400, 40}, {platform::kBsSolid, 0xFFFFFF, 0});
    ViewerDevice device{dc};
    viewer.PaintViewer(device, 0, 1200);
    // A run drawn white on black darkens most of its box; plain text a small part of it.
    EXPECT_EQ(DarkPixels(dc, 0, 8, 0, 12) > 48, c.abMarked) << c.x;
    // The box is 12 by 8, 96 pixels, so 48 is half of it. Both runs are checked for both clicks,
    // because selecting CD must also unmark AB.
    EXPECT_EQ(DarkPixels(dc, 0, 8, cd, cd + 12) > 48, c.cdMarked) << c.x;
  }
}

}  // namespace
