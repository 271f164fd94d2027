// Pages of the loaded PDF document shown in a window: a page item paints what poppler's own
// renderer draws of that page at the window's resolution.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zov/builtins/pdf_builtins.h"
#include "zov/builtins/pdf_documents.h"
#include "zov/builtins/pdf_writer.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/printer.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/paint.h"

namespace {

namespace fs = std::filesystem;

class PdfPages : public HeadlessOutputWindowTest {
 protected:
  void SetUp() override {
    HeadlessOutputWindowTest::SetUp();
    RegisterPdfValues();
    folder_ = fs::temp_directory_path() / ("pdf_pages_test_" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    HeadlessOutputWindowTest::TearDown();
  }

  // A two-page PDF: a blue box on the first page, a red one lower and wider on the second.
  std::string MakeTwoPages() {
    std::unique_ptr<OWindow> pages = NewOWindowRecord();
    ReleaseDisplayLock(pages.get());
    const struct {
      int32_t x, y, width, height;
      platform::Colour colour;
    } boxes[] = {{1200, 1200, 2400, 1200, 0xFF0000}, {600, 14025 + 1800, 3000, 1500, 0x0000FF}};
    for (const auto& box : boxes) {
      pages->brush_colour = box.colour;
      pages->current_x = box.x;
      pages->current_y = box.y;
      AddRectItem(pages.get(), box.width, box.height);
    }
    std::string pdf = (folder_ / "pages.pdf").string();
    EXPECT_EQ(WritePdf(pages.get(), pdf, 100), 0);
    return pdf;
  }

  // The window's picture with one item of the page of the loaded document at its corner.
  platform::Bitmap PaintedPage(int32_t page) {
    AddPdfItem(window_.get(), page, 0, 0);
    PaintWindow(window_.get(), {0, 0, 400, 300}, true);
    return window_->surface->Snapshot();
  }

  fs::path folder_;
};

TEST_F(PdfPages, PageItemPaintsThePageAsPopplerRendersIt) {
  std::string pdf = MakeTwoPages();
  ASSERT_EQ(LoadFromFile(pdf), 1);
  platform::Bitmap painted = PaintedPage(2);
  std::string expected = (folder_ / "expected").string();
  ASSERT_EQ(std::system(("pdftoppm -r 96 -f 2 -l 2 -x 0 -y 0 -W 400 -H 300 -png -singlefile '" + pdf + "' '" +
                         expected + "'")
                            .c_str()),
            0);
  platform::Bitmap rendered = platform::Bitmap::Load(expected + ".png");
  ASSERT_EQ(rendered.width(), 400);
  int differing = 0, red = 0;
  for (int32_t y = 0; y < 300; ++y) {
    for (int32_t x = 0; x < 400; ++x) {
      differing += painted.PixelAt(x, y) != rendered.PixelAt(x, y);
      red += painted.PixelAt(x, y) == 0x0000FF;
    }
  }
  // The second page's box, 3000 x 1500 twids, is 240 x 120 pixels; edges may blend apart.
  EXPECT_GT(red, 220 * 100);
  EXPECT_LT(differing, 1000);
}

TEST_F(PdfPages, PrintedPageRangeAddsAPageItemPerPageTheDocumentHas) {
  ASSERT_EQ(LoadFromFile(MakeTwoPages()), 1);
  OWindow* w = window_.get();
  w->current_x = 600;
  w->current_y = 1200;
  PrintValue(RunScript("pdfout (0, 9)"));
  EXPECT_EQ(DumpDisplayList(w),
            "cell 0 0 9900 14025\n"
            "  pdf 600 1200 14625 15225 flags=0x0 id=0 page=1\n"
            "cell 0 14025 9900 28050\n"
            "  pdf 600 15225 14625 29250 flags=0x0 id=0 page=2\n");
}

TEST_F(PdfPages, PagesTheDocumentLacksPaintNothing) {
  ASSERT_EQ(LoadFromFile(MakeTwoPages()), 1);
  platform::Bitmap painted = PaintedPage(3);
  for (int32_t y = 0; y < 300; y += 10)
    for (int32_t x = 0; x < 400; x += 10) ASSERT_EQ(painted.PixelAt(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST_F(PdfPages, LoadingAnotherDocumentWhileItsPagesArePaintedIsSafe) {
  std::string pdf = MakeTwoPages();
  ASSERT_EQ(LoadFromFile(pdf), 1);
  OWindow* w = window_.get();
  AddPdfItem(w, 1, 0, 0);
  AddPdfItem(w, 2, 0, 14025);
  std::thread painter([w] {
    for (int i = 0; i < 100; ++i) PaintWindow(w, {0, 0, 400, 300}, true);
  });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(i % 2 ? LoadFromFile(pdf) : LoadFromString("damaged"), i % 2);
  painter.join();
}

}  // namespace
