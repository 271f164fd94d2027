// Printing and faxing a window called on the window directly: the file printer's PDF and
// sidecar, fax page files played back, and fax spool jobs turned a quarter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/desktopfolder.h"
#include "platform/gdi/bitmap.h"
#include "platform/paths/paths.h"
#include "platform/printer/tests/printed_files.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/window_printing.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"
#include "zov/window/twids.h"
#include "window_fixture.h"

namespace {

// No CUPS server answers this process, and drive C: is the test's own.
const bool kPrivateDevices = setenv("CUPS_SERVER", (platform::DesktopFolder() + "/no-cups.sock").c_str(), 1) == 0 &&
                             setenv("TARVO_DRIVES", ("C=" + platform::DesktopFolder() + "/c").c_str(), 1) == 0;

// The low byte is red and the high one is blue, so pure red is 0x0000FF.
constexpr platform::Colour kRed = 0x0000FF, kBlue = 0xFF0000;

// Opening the file empties it, so each call replaces the earlier rules. The temporary stream
// closes at the end of the statement, so the rules are on disk before printing starts.
void UsePolicy(const std::string& rules) { std::ofstream(platform::DesktopFolder() + "/box-policy") << rules; }

// Items are placed at the window's current position, so this has to come before the call that adds
// one.
void At(OWindow* w, int32_t x, int32_t y) {
  w->current_x = x;
  w->current_y = y;
}

// A filled rectangle of one colour, pen and brush alike.
void Block(OWindow* w, int32_t x, int32_t y, int32_t width, int32_t height, platform::Colour colour) {
  // The brush and both colours stay set in the window afterwards and apply to the next items too.
  At(w, x, y);
  w->brush = w->brush_cache->Get({platform::kBsSolid, colour, 0});
  w->brush_colour = colour;
  w->pen_colour = colour;
  AddRectItem(w, width, height);
}

// Page n (from 1) shows "Page n" and a red block lower by 600 twids a page.
void AddPage(OWindow* w, int32_t n) {
  // Pages are bands of one tall picture: with a height of 14025 twids, page 2 starts at 14025. The
  // page height must therefore be set before pages are added.
  int32_t top = (n - 1) * w->page_height;
  At(w, 1200, top + 600);
  AddTextItem(w, "Page " + std::to_string(n));
  Block(w, 1200, top + 1200 + n * 600, 2400, 600, kRed);
}

std::unique_ptr<OWindow> PagesWindow(int32_t pages) {
  auto w = TestWindow();
  for (int32_t n = 1; n <= pages; ++n) AddPage(w.get(), n);
  return w;
}

// The newest job of the file printer.
std::string NewestJob() {
  // Jobs are sorted by time, newest first. This names the right file only if it is called before
  // another job is printed.
  std::string newest = CommandOutput("ls -t '" + platform::FilePrinterFolder() + "'/*.pdf | head -1");
  return newest.substr(0, newest.find('\n'));
}

std::string Field(const std::string& sidecar, const std::string& name) {
  size_t at = sidecar.find("\"" + name + "\": ");
  if (at == std::string::npos) return "";
  // Skips the name, its two quotes, the colon and the blank. The value runs to the next comma or
  // line end and keeps its own quotes, which is why texts are compared as "\"portrait\"".
  at += name.size() + 4;
  return sidecar.substr(at, sidecar.find_first_of(",\n", at) - at);
}

}  // namespace

TEST(PrintWindowPages, EveryPageOnItsOwnSheet) {
  ASSERT_TRUE(kPrivateDevices);
  UsePolicy("caption Print => ok | printer=File Printer\n");
  auto w = PagesWindow(3);
  PrintWindowPages(w.get(), 0, "");
  std::string pdf = NewestJob();
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  // The inner loop looks for all three labels on each sheet, so a page that also shows a
  // neighbour's text fails as well as one that lacks its own.
  for (int page = 1; page <= 3; ++page) {
    std::string text = PdfPageText(pdf, page);
    for (int other = 1; other <= 3; ++other)
      EXPECT_EQ(text.find("Page " + std::to_string(other)) != std::string::npos, other == page) << page << " " << text;
  }
  std::string sidecar = JobFileOf(pdf);
  EXPECT_EQ(Field(sidecar, "paper"), "9");
  EXPECT_EQ(Field(sidecar, "orientation"), "\"portrait\"");
  EXPECT_EQ(Field(sidecar, "copies"), "1");
  EXPECT_EQ(Field(sidecar, "document"), "\"Tarvo Report\"");
  // The printing mark must be back to 0 once the call returns.
  EXPECT_EQ(w->printing, 0);
  EXPECT_EQ(PdfPrinterName(), "Fineprint pdfFactory");  // the file printer answers to it
}

TEST(PrintWindowPages, PageSettingsReachTheJob) {
  UsePolicy("caption Print => ok | printer=File Printer\n");
  struct Case {
    int32_t width, height, copies;
    // The sidecar's values are compared as raw text. A page of 12000 by 12000 twids is 10 inches
    // square: it gets paper 0 with both sides given as 2540 tenths of a millimetre, and the PDF
    // measures 720 points. The A4 sizes leave both lengths at 0 and differ in orientation. More
    // than one copy turns collating on.
    const char *paper, *orientation, *length, *paper_width, *job_copies, *collate, *size;
  } cases[] = {
      {9900, 14025, 1, "9", "\"portrait\"", "0", "0", "1", "0", "595.276 x 841.89 pts (A4)"},
      {14025, 9900, 1, "9", "\"landscape\"", "0", "0", "1", "0", "841.89 x 595.276 pts (A4)"},
      {12000, 12000, 1, "0", "\"portrait\"", "2540", "2540", "1", "0", "720 x 720 pts"},
      {9900, 14025, 3, "9", "\"portrait\"", "0", "0", "3", "1", "595.276 x 841.89 pts (A4)"},
  };
  for (const Case& c : cases) {
    auto w = TestWindow();
    // The size must be in place before AddPage, which works out the page's band from it.
    w->page_width = c.width;
    w->page_height = c.height;
    w->copies = c.copies;
    AddPage(w.get(), 1);
    PrintWindowPages(w.get(), 0, "");
    std::string pdf = NewestJob(), sidecar = JobFileOf(pdf);
    std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) + " copies " + std::to_string(c.copies);
    EXPECT_EQ(Field(sidecar, "paper"), c.paper) << at;
    EXPECT_EQ(Field(sidecar, "orientation"), c.orientation) << at;
    EXPECT_EQ(Field(sidecar, "paper_length"), c.length) << at;
    EXPECT_EQ(Field(sidecar, "paper_width"), c.paper_width) << at;
    EXPECT_EQ(Field(sidecar, "copies"), c.job_copies) << at;
    EXPECT_EQ(Field(sidecar, "collate"), c.collate) << at;
    EXPECT_EQ(PdfInfo(pdf, "Page size"), c.size) << at;
    // Printing must leave the window's own setting as it was.
    EXPECT_EQ(w->copies, c.copies) << at;
  }
}

TEST(PrintWindowPages, OnlyTheFirstColumnAndPagesWithDrawableItems) {
  UsePolicy("caption Print => ok | printer=File Printer\n");
  auto w = TestWindow();
  // Just the part before the semicolon becomes the document's name.
  w->title = "Invoice;123";
  // The default page is 9900 twids wide, so an item at 12000 falls in the next column and is not
  // printed.
  At(w.get(), 12000, 600);  // first in its band: a cell right of the page
  AddTextItem(w.get(), "Beyond the edge");
  AddPage(w.get(), 1);
  // The low two bits of the flags choose the layer for items added next. This item is the only one
  // in page 2's band, so that page has nothing to print and gets no sheet.
  w->flags |= 2;  // layer 2
  At(w.get(), 1200, 14025 + 600);
  AddTextItem(w.get(), "Layer two only");
  // Back to layer 0, or page 3 would be missing as well.
  w->flags &= ~3u;
  AddPage(w.get(), 3);
  PrintWindowPages(w.get(), 0, "");
  std::string pdf = NewestJob();
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  std::string text = CommandOutput("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_NE(text.find("Page 3"), std::string::npos);
  EXPECT_EQ(text.find("Beyond"), std::string::npos);
  EXPECT_EQ(text.find("Layer two"), std::string::npos);
  EXPECT_EQ(Field(JobFileOf(pdf), "document"), "\"Invoice\"");
}

TEST(PrintWindowPages, APageWithBlendedPixelsIsRecordedFirst) {
  UsePolicy("caption Print => ok | printer=File Printer\n");
  auto w = TestWindow();
  AddPage(w.get(), 1);
  At(w.get(), 6000, 6000);
  AddImageItem(w.get(), platform::Bitmap(40, 40, kBlue), true, 0xFFFFFF, ImageSource::kPngDecoder);
  // The cell must be marked as blended, otherwise the test would pass without going through the
  // path it is meant for.
  ASSERT_EQ(w->cells->blend, 1);
  PrintWindowPages(w.get(), 0, "");
  std::string pdf = NewestJob();
  EXPECT_NE(PdfPageText(pdf, 1).find("Page 1"), std::string::npos);
  std::string png = platform::DesktopFolder() + "/blended";
  CommandOutput("pdftoppm -r 50 -png -singlefile '" + pdf + "' '" + png + "'");
  platform::Bitmap page = platform::Bitmap::Load(png + ".png");
  ASSERT_FALSE(page.IsEmpty());
  // 50 dots an inch: a twid is 1/24 of a pixel.
  EXPECT_EQ(page.PixelAt((6000 + 200) / 24, (6000 + 200) / 24), kBlue);
  // The block covers 1200 to 3600 twids across and 1800 to 2400 down, so this is its centre. It
  // shows that ordinary items print correctly beside the blended one.
  EXPECT_EQ(page.PixelAt((1200 + 1200) / 24, (1200 + 600 + 300) / 24), kRed);
}

TEST(WriteFaxPages, PagesInRangeAsMetafiles) {
  auto w = PagesWindow(5);
  std::string faxes = *platform::MapPath("C:\\faxes");
  // The folder is emptied first because the listing below has to name exactly the two files
  // written.
  std::system(("rm -rf '" + faxes + "'").c_str());
  // Both ends count from 1 and are included, so 3 to 4 writes two of the five pages.
  WriteFaxPages(w.get(), 3, 4, true);
  EXPECT_EQ(CommandOutput("ls '" + faxes + "'"), "fax03.emf\nfax04.emf\n");
  for (int page = 3; page <= 4; ++page) {
    std::string file = faxes + "/fax0" + std::to_string(page) + ".emf";
    std::string bytes = ReadText(file);
    std::vector<uint8_t> metafile(bytes.begin(), bytes.end());
    // Played at 100 dots an inch: a twid is 1/12 of a pixel.
    platform::Bitmap played(825, 1169, 0xFFFFFF);
    {
      platform::DeviceContext dc(played);
      ASSERT_TRUE(platform::PlayMetafile(dc, metafile, {0, 0, 825, 1169})) << file;
    }
    // Each page's block lies at its own height: page 3's centre is at 1200 + 1800 + 300 = 3300
    // twids, pixel 275. Testing all five places shows that the file holds its own page and no
    // other.
    for (int block = 1; block <= 5; ++block)
      EXPECT_EQ(played.PixelAt(2400 / 12, (1200 + block * 600 + 300) / 12) == kRed, block == page) << page << " " << block;
    std::string svg = CommandOutput("emf2svg-conv -i '" + file + "' -o /dev/stdout");
    EXPECT_NE(svg.find("Page " + std::to_string(page)), std::string::npos) << svg.substr(0, 300);
  }
  EXPECT_EQ(w->printing, 0);
  // The window's command queue receives -2 from this call.
  EXPECT_EQ(ConsumeInt(w->command_queue), -2);
}

TEST(FaxWindow, TheFaxServiceMessageMakesEveryCellAPageTurnedAQuarter) {
  OWindow* w = CreateOWindow("Price list", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  // The page is wider than high, and the spooled sheets are upright A4, hence the quarter turn.
  w->page_width = 14025;
  w->page_height = 9900;
  AddPage(w, 1);
  AddPage(w, 2);
  platform::FaxPrintInfo info;
  info.documentName = "Price list";
  info.recipientNumber = "0299990000";
  int32_t job = SendFaxService(w, info, true);
  // The window is closed before the job number is asserted, so a failed job does not leave it
  // open.
  CloseOWindow(w);
  UnlinkOWindow(w);
  ASSERT_GT(job, 0);
  // The spool file is named after the job number, so the number must be positive before the path
  // means anything.
  std::string pdf = platform::FaxSpoolFolder() + "/" + std::to_string(job) + ".pdf";
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_NE(JobFileOf(pdf).find("\"recipient_number\": \"0299990000\""), std::string::npos);
  for (int page = 1; page <= 2; ++page) {
    std::string png = platform::DesktopFolder() + "/fax" + std::to_string(page);
    std::string p = std::to_string(page);
    CommandOutput("pdftoppm -r 50 -png -singlefile -f " + p + " -l " + p + " '" + pdf + "' '" + png + "'");
    platform::Bitmap sheet = platform::Bitmap::Load(png + ".png");
    ASSERT_FALSE(sheet.IsEmpty());
    // The window's (x, y) lands at (y, paper height - x): page n's block, from twids
    // 1200..3600 across and its own band down, stands upright near the sheet's bottom.
    for (int block = 1; block <= 2; ++block) {
      // What was the height in the window is now the distance across: block 1 is sampled at (1200
      // + 600 + 300) / 24 = 87 and block 2 at 112. The block's middle, 2400 twids across in the
      // window, becomes 100 pixels up from the bottom edge.
      int32_t x = (1200 + block * 600 + 300) / 24, y = sheet.height() - (1200 + 1200) / 24;
      EXPECT_EQ(sheet.PixelAt(x, y) == kRed, block == page) << page << " " << block;
    }
  }
}
