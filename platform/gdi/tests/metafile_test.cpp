// Metafiles: what a recording device context writes plays back as the same pixels, a turn
// moves the drawing where the turn takes it, and damaged bytes are refused whole.
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/metafile.h"

using namespace platform;

namespace {

// Compares drawing done straight onto a bitmap with the same drawing recorded and played back:
// DifferingPixels runs one function through both paths and counts the pixels that disagree. Other
// tests turn the recorded bytes, probe a parallelogram copy, splice in a foreign record and
// corrupt single fields. Picture and Tools supply the shared image, pen and brush. A drawing has
// to give the same result on each run, since it is run once for each path.
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

using Drawing = std::function<void(DeviceContext&)>;

std::vector<uint8_t> Record(const Drawing& draw) {
  MetafileRecording recording;
  draw(recording.dc());
  return recording.Close();
}

// Direct drawing and the recording played back at its own bounds, pixel by pixel.
int DifferingPixels(const Drawing& draw) {
  Bitmap direct(120, 90, kWhite), played(120, 90, kWhite);
  {
    DeviceContext dc(direct);
    draw(dc);
  }
  std::vector<uint8_t> metafile = Record(draw);
  std::optional<MetafileHeader> header = ReadMetafileHeader(metafile);
  if (!header) return -1;
  {
    DeviceContext dc(played);
    // The recorded bounds serve as the destination, so playback neither scales nor shifts and
    // pixels compare one to one. A refused header or playback gives -1, which a test expecting 0
    // reports as a failure.
    const Rect& b = header->bounds;
    if (!PlayMetafile(dc, metafile, {b.left, b.top, b.right, b.bottom})) return -1;
  }
  int differing = 0;
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x) differing += direct.PixelAt(x, y) != played.PixelAt(x, y);
  return differing;
}

// Columns 0 to 2 are red, 3 and 4 green, 5 blue, with one white pixel at the upper left. No turn
// or mirroring maps this pattern onto itself, so a wrong orientation shows in a probe.
Bitmap Picture() {
  Bitmap b(6, 4, kRed);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 3; x < 6; ++x) b.SetPixel(x, y, x < 5 ? kGreen : kBlue);
  b.SetPixel(0, 0, kWhite);
  return b;
}

void Tools(DeviceContext& dc) {
  dc.SelectPen({kPsSolid, 3, kBlue});
  dc.SelectBrush({kBsSolid, kRed, 0});
}

}  // namespace

TEST(Metafile, EveryDrawingCallPlaysBackAsTheSamePixels) {
  auto font = Font::Create({-14, 0, 0, kFwBold, false, false, false, false, "Arial"});
  struct Case {
    const char* name;
    Drawing draw;
  } cases[] = {
      {"rectangle", [](DeviceContext& dc) { Tools(dc); dc.Rectangle(10, 12, 60, 40); }},
      {"ellipse", [](DeviceContext& dc) { Tools(dc); dc.Ellipse(10, 12, 60, 40); }},
      {"round rectangle", [](DeviceContext& dc) { Tools(dc); dc.RoundRect(10, 12, 60, 40, 12, 8); }},
      {"pie", [](DeviceContext& dc) { Tools(dc); dc.Pie({10, 10, 70, 70}, {70, 40}, {40, 10}); }},
      {"polygon",
       [](DeviceContext& dc) {
         Tools(dc);
         Point p[] = {{10, 10}, {80, 20}, {30, 70}};
         dc.Polygon(p);
       }},
      {"lines",
       [](DeviceContext& dc) {
         dc.SelectPen({kPsSolid, 1, kGreen});
         dc.MoveTo(5, 5);
         dc.LineTo(100, 60);
         dc.LineTo(5, 80);
       }},
      {"xor pen",
       [](DeviceContext& dc) {
         // The xor result depends on what is already there: the blue pen gives black over this
         // blue square and yellow over white. Playback therefore has to keep both the order of the
         // calls and the mix mode.
         dc.FillRect({0, 0, 50, 50}, {kBsSolid, kBlue, 0});
         Tools(dc);
         dc.SetRop2(kR2XorPen);
         dc.Rectangle(20, 20, 80, 70);
       }},
      {"text",
       [&font](DeviceContext& dc) {
         dc.SelectFont(font);
         dc.SetTextColour(kBlue);
         dc.SetBkMode(kTransparent);
         dc.TextOut(12, 20, "Metafile\xe9");
       }},
      {"text in a box",
       [&font](DeviceContext& dc) {
         dc.SelectFont(font);
         Rect box{10, 10, 70, 60};
         dc.DrawText("one two three four", box, kDtWordBreak);
       }},
      {"picture", [](DeviceContext& dc) { dc.StretchBitmap(Picture(), {0, 0, 6, 4}, {10, 10, 70, 50}); }},
      {"gradient", [](DeviceContext& dc) { dc.GradientFillRect({10, 10, 90, 40}, kRed, kBlue, true); }},
  };
  for (const Case& c : cases) EXPECT_EQ(DifferingPixels(c.draw), 0) << c.name;
}

TEST(Metafile, BoundsAreTheDevicePixelsTouched) {
  std::vector<uint8_t> metafile = Record([](DeviceContext& dc) {
    // A pen 8 wide reaches 4 pixels to each side of the line, so x runs from 100 - 4 = 96 to 1300
    // + 4 = 1304 and y from 46 to 54.
    dc.SelectPen({kPsSolid, 8, 0});
    dc.MoveTo(100, 50);
    dc.LineTo(1300, 50);
  });
  std::optional<MetafileHeader> header = ReadMetafileHeader(metafile);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->bounds, (Rect{96, 46, 1304, 54}));
  // A quarter turn takes (x, y) to (y, -x).
  std::optional<MetafileHeader> turned = ReadMetafileHeader(RotateMetafileQuarterTurn(metafile));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->bounds.right - turned->bounds.left, 8);
  EXPECT_EQ(turned->bounds.bottom - turned->bounds.top, 1208);
}

TEST(Metafile, TurnedPictureTurnsWithTheDrawing) {
  // A picture with a red frame beside it; a turn puts the picture's right (blue) edge at the
  // top and its white top-left corner at the bottom left.
  std::vector<uint8_t> metafile = Record([](DeviceContext& dc) {
    dc.StretchBitmap(Picture(), {0, 0, 6, 4}, {0, 0, 60, 40});
    dc.SelectPen({kPsSolid, 1, kRed});
    dc.SelectBrush({kBsHollow, 0, 0});
    dc.Rectangle(0, 0, 61, 41);
  });
  std::vector<uint8_t> turned = RotateMetafileQuarterTurn(metafile);
  std::optional<MetafileHeader> header = ReadMetafileHeader(turned);
  ASSERT_TRUE(header);
  Bitmap canvas(60, 80, kWhite);
  {
    DeviceContext dc(canvas);
    // The turn negates x, so the turned bounds need not begin at zero; a box of their size at the
    // origin brings the drawing onto the canvas.
    ASSERT_TRUE(PlayMetafile(dc, turned, {0, 0, header->bounds.right - header->bounds.left,
                                          header->bounds.bottom - header->bounds.top}));
  }
  // The drawing is 61 pixels wide, so turned pixel (x, y) shows original pixel (60 - y, x), and
  // each picture pixel is 10 wide. Thus (5, 3) shows (57, 5), which is column 5, blue, and (5, 58)
  // shows (2, 5), the white corner.
  struct Probe {
    int32_t x, y;
    Colour want;
  } probes[] = {{5, 3, kBlue}, {35, 3, kBlue}, {5, 45, kRed}, {5, 58, kWhite}, {35, 58, kRed}, {20, 30, kGreen}};
  for (const Probe& p : probes) EXPECT_EQ(canvas.PixelAt(p.x, p.y), p.want) << p.x << "," << p.y;

  // Four turns give the drawing back.
  std::vector<uint8_t> round = metafile;
  for (int i = 0; i < 4; ++i) round = RotateMetafileQuarterTurn(round);
  std::optional<MetafileHeader> back = ReadMetafileHeader(round);
  ASSERT_TRUE(back);
  Bitmap original(70, 50, kWhite), after(70, 50, kWhite);
  {
    DeviceContext dc(original);
    PlayMetafile(dc, metafile, {0, 0, 61, 41});
    DeviceContext dc2(after);
    PlayMetafile(dc2, round, {0, 0, 61, 41});
  }
  // Leaves out the frame's own rows and columns and compares the picture inside it.
  for (int32_t y = 1; y < 40; ++y)
    for (int32_t x = 1; x < 60; ++x) EXPECT_EQ(original.PixelAt(x, y), after.PixelAt(x, y)) << x << "," << y;
}

TEST(Metafile, ParallelogramBlitMapsTheSourceCorners) {
  Bitmap canvas(20, 20, kWhite);
  DeviceContext dc(canvas);
  // Upper-left to (4, 16), upper-right to (4, 4), lower-left to (12, 16): a quarter turn.
  Point corners[3] = {{4, 16}, {4, 4}, {12, 16}};
  dc.PlgBlt(Picture(), {0, 0, 6, 4}, corners);
  EXPECT_EQ(canvas.PixelAt(5, 15), kWhite);  // the picture's white corner
  // Six source columns run up 12 pixels and four rows run across 8, two pixels for each. (10, 14)
  // is therefore column 0, row 3, which is red.
  EXPECT_EQ(canvas.PixelAt(10, 14), kRed);
  EXPECT_EQ(canvas.PixelAt(8, 5), kBlue);
  EXPECT_EQ(canvas.PixelAt(13, 10), kWhite);  // outside
}

TEST(Metafile, RecordsOfOtherWritersAreSkipped) {
  std::vector<uint8_t> metafile = Record([](DeviceContext& dc) {
    Tools(dc);
    dc.Rectangle(0, 0, 10, 10);
  });
  // A comment record of 16 bytes after the header, with the length grown to match.
  std::vector<uint8_t> comment(16, 0);
  bytes::PutU32(&comment[0], 70);
  bytes::PutU32(&comment[4], 16);
  // The header ends at byte 108, so the player meets the foreign record before any of the
  // drawing's own.
  metafile.insert(metafile.begin() + 108, comment.begin(), comment.end());
  bytes::PutU32(&metafile[48], static_cast<uint32_t>(metafile.size()));
  Bitmap canvas(20, 20, kWhite);
  DeviceContext dc(canvas);
  ASSERT_TRUE(PlayMetafile(dc, metafile, {0, 0, 10, 10}));
  EXPECT_EQ(canvas.PixelAt(5, 5), kRed);
}

TEST(Metafile, DamagedOrTruncatedBytesAreRefusedWhole) {
  std::vector<uint8_t> good = Record([](DeviceContext& dc) {
    Tools(dc);
    dc.Rectangle(0, 0, 10, 10);
    dc.StretchBitmap(Picture(), {0, 0, 6, 4}, {0, 0, 6, 4});
    Point p[] = {{1, 1}, {5, 5}};
    dc.Polyline(p);
    dc.TextOut(0, 0, "x");
  });
  ASSERT_TRUE(ReadMetafileHeader(good));
  // Walks the records from offset 0, stepping by the size stored 4 bytes into each, and gives the
  // offset of the first one of that type, or the total size when there is none.
  auto record_at = [&](uint32_t type) {
    for (size_t at = 0; at < good.size(); at += bytes::GetU32(&good[at + 4]))
      if (bytes::GetU32(&good[at]) == type) return at;
    return good.size();
  };
  size_t dib = record_at(81), polyline = record_at(4), text = record_at(84);
  ASSERT_LT(text, good.size());
  // Each entry overwrites one 32-bit field. Several values wrap in 32-bit arithmetic: 108 +
  // 0xFFFFFFF0 comes to 92, which seems to lie inside the file, and 0x40000000 points of 8 bytes
  // multiply to 0.
  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
  } damages[] = {
      {"length beyond the bytes", 48, 0x7FFFFFF0},
      {"no signature", 40, 0},
      {"record size beyond the end", 108 + 4, 0xFFFFFFF0},
      {"record size not a multiple of four", 108 + 4, 13},
      {"record size zero", 108 + 4, 0},
      {"picture bits beyond the record", dib + 56, 0xFFFFFF00},
      {"picture header beyond the record", dib + 52, 0x7FFFFFFF},
      {"point count beyond the record", polyline + 24, 0x40000000},
      {"text beyond the record", text + 44, 0x7FFFFFFF},
      {"spacing beyond the record", text + 72, 0xFFFFFFFC},
  };
  Bitmap canvas(20, 20, kWhite);
  DeviceContext dc(canvas);
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good;
    bytes::PutU32(&bad[d.at], d.value);
    // Cleared each round so that an error left by the previous entry cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(ReadMetafileHeader(bad)) << d.name;
    EXPECT_EQ(GetLastError(), kErrorInvalidData) << d.name;
    EXPECT_FALSE(PlayMetafile(dc, bad, {0, 0, 10, 10})) << d.name;
  }
  // Every truncation, whether or not the length in the header says so.
  for (size_t size = 0; size < good.size(); size += 4) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadMetafileHeader(cut)) << size;
    // The length field fills bytes 48 to 51, so it can be rewritten only from 52 bytes on. Once it
    // agrees with the cut, the refusal has to come from something other than the length.
    if (size >= 52) {
      bytes::PutU32(&cut[48], static_cast<uint32_t>(size));
      EXPECT_FALSE(ReadMetafileHeader(cut)) << size << " told";
    }
  }
  // The rectangle's record comes ahead of the picture, line and text records, so a player that
  // drew up to the damaged one would have coloured this pixel.
  EXPECT_EQ(canvas.PixelAt(5, 5), kWhite);
}
