// A window's backing surface: headless pictures saved as PNG, and under a private X server
// the real window's pixels equal the surface's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/gdi/dc.h"
#include "platform/gdi/window_surface.h"
#include "x_capture.h"
#include "x_server.h"

using namespace platform;

namespace {

// Draws a known scene on window surfaces and reads it back by several routes: a saved PNG, a
// snapshot and a capture of an X server's root window. Checks that need a real window start a
// private server and skip when none is available. DrawScene holds the window's lock only while
// drawing, because Show, Present, Resize and Snapshot take the same non-recursive mutex and would
// deadlock if called under it.
void DrawScene(WindowSurface& window) {
  std::lock_guard<std::mutex> guard(window.lock());
  // Declared after the guard, the context is destroyed first, while the lock is still held.
  DeviceContext dc(window.surface());
  dc.SelectPen({kPsSolid, 2, MakeColour(200, 0, 0)});
  dc.SelectBrush({kBsSolid, MakeColour(0, 120, 255), 0});
  dc.Rectangle(10, 10, 120, 60);
  LogFont lf;
  lf.face = "Courier New";
  lf.height = -11;
  dc.SelectFont(Font::Create(lf));
  dc.SetBkMode(kTransparent);
  dc.TextOut(20, 80, "Hello");
}

}  // namespace

TEST(WindowSurface, HeadlessPictureSavesAsPng) {
  WindowSurface window(MakeHeadlessScreen(), 160, 120, 0xFFFFFF);
  DrawScene(window);
  window.Show(true);
  // The process id keeps test runs going on at the same time from overwriting each other's file.
  auto path = std::filesystem::temp_directory_path() / ("gdi_window_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(window.SavePng(path));
  Bitmap saved = Bitmap::Load(path);
  // Removed before the pixel checks, so a failing one leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_EQ(saved.width(), 160);
  // The first point is on the outline's corner, the second well inside the filled rectangle.
  EXPECT_EQ(saved.PixelAt(10, 10), MakeColour(200, 0, 0));
  EXPECT_EQ(saved.PixelAt(60, 35), MakeColour(0, 120, 255));
  int dark = 0;
  for (int y = 80; y < 95; ++y)
    for (int x = 20; x < 60; ++x) dark += saved.PixelAt(x, y) == 0;
  EXPECT_GT(dark, 20);
}

TEST(WindowSurface, ResizeKeepsThePictureAndFillsTheRest) {
  WindowSurface window(MakeHeadlessScreen(), 160, 120, MakeColour(1, 2, 3));
  // Drawing first matters: the surface is made on first use, and a resize before that would have
  // no picture to carry over.
  DrawScene(window);
  window.Resize(300, 200);
  Bitmap picture = window.Snapshot();
  EXPECT_EQ(picture.width(), 300);
  EXPECT_EQ(picture.PixelAt(10, 10), MakeColour(200, 0, 0));
  // This point lies outside the old 160 x 120 area, so it can only come from the new fill.
  EXPECT_EQ(picture.PixelAt(250, 150), MakeColour(1, 2, 3));
}

// Small pictures and those large enough for huge pages are made differently; both start
// wholly in the background colour, up to the last pixel of the last row.
TEST(WindowSurface, EveryPixelStartsInTheBackground) {
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {160, 120}, {800, 600}, {1023, 1025}};
  // Three different channel values make a mix-up of red, green and blue visible.
  const Colour background = MakeColour(10, 200, 30);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    WindowSurface window(MakeHeadlessScreen(), size.width, size.height, background);
    Bitmap picture = window.Snapshot();
    ASSERT_EQ(picture.width(), size.width);
    ASSERT_EQ(picture.height(), size.height);
    // For the 1 x 1 size both are 0, and all five samples fall on the same pixel.
    int32_t right = size.width - 1, bottom = size.height - 1;
    EXPECT_EQ(picture.PixelAt(0, 0), background);
    EXPECT_EQ(picture.PixelAt(right, 0), background);
    EXPECT_EQ(picture.PixelAt(right / 2, bottom / 2), background);
    EXPECT_EQ(picture.PixelAt(0, bottom), background);
    EXPECT_EQ(picture.PixelAt(right, bottom), background);
  }
}

TEST(WindowSurface, X11WindowShowsTheSamePixels) {
  // Declared before the screen and the window, the server is destroyed after them and outlives
  // their connection.
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server available";
  std::unique_ptr<Screen> screen = MakeX11Screen(server.display(), 0, 0, 160, 120);
  ASSERT_TRUE(screen);
  WindowSurface window(std::move(screen), 160, 120, 0xFFFFFF);
  window.SetTitle("Zov Execution");
  DrawScene(window);
  window.Show(true);
  window.Present({0, 0, 160, 120});

  std::vector<uint32_t> shot = CaptureScreen(server.display(), 160, 120);
  // Stops the test when the capture failed, since the loop below indexes all 160 * 120 values.
  ASSERT_EQ(shot.size(), 160u * 120u);
  Bitmap picture = window.Snapshot();
  int differences = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      // The capture has red in the high byte, a Colour has it in the low one, so the channels are
      // taken apart first: 0xC80000 becomes MakeColour(200, 0, 0), which is 0x0000C8.
      uint32_t p = shot[y * 160 + x];
      differences += MakeColour((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != picture.PixelAt(x, y);
    }
  EXPECT_EQ(differences, 0);
}

TEST(WindowSurface, IconIsKeptAndGivenToTheX11Window) {
  // A 2 x 1 icon: an opaque red pixel and a see-through one.
  Bitmap icon(2, 1, MakeColour(255, 0, 0), true);
  cairo_t* cr = cairo_create(icon.surface());
  // The clear operator zeroes alpha and colour alike, which makes the second pixel 0x00000000.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, 1, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);

  WindowSurface headless(MakeHeadlessScreen(), 16, 16, 0xFFFFFF);
  // These headless checks come before the server is started, so they run even where the rest is
  // skipped.
  EXPECT_TRUE(headless.Icon().IsEmpty());
  headless.SetIcon(icon);
  ASSERT_EQ(headless.Icon().width(), 2);
  EXPECT_EQ(headless.Icon().PixelAt(0, 0), MakeColour(255, 0, 0));

  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server available";
  std::unique_ptr<Screen> screen = MakeX11Screen(server.display(), 0, 0, 16, 16);
  ASSERT_TRUE(screen);
  WindowSurface window(std::move(screen), 16, 16, 0xFFFFFF);
  window.SetIcon(icon);
  // The words are width 2, height 1, then one ARGB value per pixel, with alpha in the top byte.
  EXPECT_EQ(ShownIcon(server.display()), (std::vector<uint32_t>{2, 1, 0xFFFF0000u, 0x00000000u}));
}

// Scrolling moves every pixel by the distance, in either direction; what was uncovered
// keeps its old pixels until painted.
TEST(WindowSurface, ScrollingMovesThePictureByTheDistance) {
  struct Case {
    int32_t dx, dy;
  };
  // Up, down, left, and a diagonal that goes right and up. The sign of dy decides the row order of
  // the copy, so both signs are needed.
  for (const Case& c : {Case{0, -5}, Case{0, 7}, Case{-3, 0}, Case{4, -2}}) {
    WindowSurface window(MakeHeadlessScreen(), 40, 30, 0xFFFFFF);
    {
      // The inner block ends the lock before Snapshot, which takes it again.
      std::lock_guard<std::mutex> guard(window.lock());
      DeviceContext dc(window.surface());
      // Each pixel's colour encodes its own position, so a shift by a wrong distance cannot go
      // unnoticed.
      for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) dc.SetPixel(x, y, MakeColour(x, y, 0));
    }
    Bitmap before = window.Snapshot();
    window.Scroll(c.dx, c.dy);
    Bitmap after = window.Snapshot();
    // Only targets whose source lay inside the picture are compared: dy = -5 checks rows 0 to 24,
    // dy = 7 rows 7 to 29.
    for (int32_t y = std::max(0, c.dy); y < std::min(30, 30 + c.dy); ++y)
      for (int32_t x = std::max(0, c.dx); x < std::min(40, 40 + c.dx); ++x)
        ASSERT_EQ(after.PixelAt(x, y), before.PixelAt(x - c.dx, y - c.dy)) << c.dx << "," << c.dy << " at " << x << "," << y;
  }
}
