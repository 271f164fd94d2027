// The file printer's jobs read back with poppler's tools, and the fax spool's jobs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/fonts.h"
#include "platform/paths/paths.h"
#include "platform/printer/fax_spool.h"
#include "platform/printer/printer.h"
#include "platform/printer/spooler.h"
#include "printed_files.h"

namespace {

// No CUPS server answers this process: the file printer is the only printer. Drive C:,
// where the fax spool is, is the test's own.
const bool kNoCups = setenv("CUPS_SERVER", (platform::DesktopFolder() + "/no-cups.sock").c_str(), 1) == 0 &&
                     setenv("TARVO_DRIVES", ("C=" + platform::DesktopFolder() + "/c").c_str(), 1) == 0;

void Text(platform::DeviceContext& dc, int32_t x, int32_t y, const std::string& text) {
  platform::LogFont font;
  font.height = -100;  // 12 points at 600 to the inch
  font.face = "Arial";
  dc.SelectFont(platform::Font::Create(font));
  dc.TextOut(x, y, text);
}

// Prints one page per text; the job's PDF.
std::string PrintPages(platform::PrinterDC& printer, const std::vector<std::string>& pages) {
  EXPECT_GT(printer.StartDoc("Statement"), 0);
  for (const std::string& page : pages) {
    EXPECT_TRUE(printer.StartPage());
    Text(printer.dc(), 600, 600, page);
    EXPECT_TRUE(printer.EndPage());
  }
  EXPECT_TRUE(printer.EndDoc());
  return printer.output_path();
}

}  // namespace

TEST(FilePrinter, IsTheOnlyAndDefaultPrinterWithoutCups) {
  ASSERT_TRUE(kNoCups);
  EXPECT_EQ(platform::DefaultPrinterName(), platform::kFilePrinterName);
  EXPECT_EQ(platform::EnumPrinters(), std::vector<std::string>{platform::kFilePrinterName});
  for (const char* name : {"File Printer", "file printer", "Fineprint pdfFactory", "pdfFactory"}) {
    auto mode = platform::PrinterDefaults(name);
    ASSERT_TRUE(mode) << name;
    EXPECT_EQ(mode->deviceName, platform::kFilePrinterName);
    EXPECT_EQ(mode->paperSize, platform::DMPAPER_A4);
  }
  EXPECT_FALSE(platform::PrinterDefaults("Nowhere"));
  EXPECT_EQ(platform::GetLastError(), 1801u);
  EXPECT_EQ(platform::PrinterDC::Create("Nowhere", {}), nullptr);
}

TEST(FilePrinter, WritesEachPageWithItsTextAndTheSidecar) {
  auto printer = platform::PrinterDC::Create(platform::kFilePrinterName, *platform::PrinterDefaults("File Printer"));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->GetDeviceCaps(platform::LOGPIXELSX), 600);
  EXPECT_EQ(printer->GetDeviceCaps(platform::HORZRES), 4961);
  EXPECT_EQ(printer->GetDeviceCaps(platform::VERTRES), 7016);
  std::string pdf = PrintPages(*printer, {"First page", "Second page"});
  EXPECT_EQ(pdf, platform::FilePrinterFolder() + "/" + std::to_string(printer->job()) + ".pdf");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Statement");
  EXPECT_NE(PdfPageText(pdf, 1).find("First page"), std::string::npos);
  EXPECT_NE(PdfPageText(pdf, 2).find("Second page"), std::string::npos);
  std::string sidecar = JobFileOf(pdf);
  for (const char* field : {"\"document\": \"Statement\"", "\"printer\": \"File Printer\"", "\"pages\": 2",
                            "\"orientation\": \"portrait\"", "\"paper\": 9", "\"copies\": 1"})
    EXPECT_NE(sidecar.find(field), std::string::npos) << field << " in " << sidecar;
}

TEST(FilePrinter, PageSizeFollowsPaperAndOrientation) {
  struct Case {
    int16_t paper, length, width, orientation;
    const char* size;
  } cases[] = {
      {platform::DMPAPER_A4, 0, 0, platform::DMORIENT_LANDSCAPE, "841.89 x 595.276 pts (A4)"},
      {platform::DMPAPER_A3, 0, 0, platform::DMORIENT_PORTRAIT, "841.89 x 1190.55 pts (A3)"},
      {platform::DMPAPER_A5, 0, 0, platform::DMORIENT_PORTRAIT, "419.528 x 595.276 pts"},
      {platform::DMPAPER_USER, 2540, 2540, platform::DMORIENT_PORTRAIT, "720 x 720 pts"},
  };
  for (const Case& c : cases) {
    platform::DevMode mode;
    mode.paperSize = c.paper;
    mode.paperLength = c.length;
    mode.paperWidth = c.width;
    mode.orientation = c.orientation;
    auto printer = platform::PrinterDC::Create(platform::kFilePrinterName, mode);
    std::string pdf = PrintPages(*printer, {"Page"});
    EXPECT_EQ(PdfInfo(pdf, "Page size"), c.size) << c.paper;
  }
}

TEST(FilePrinter, JobsWithoutPagesOrEndLeaveNothingAndNumbersGoOn) {
  std::string folder = platform::FilePrinterFolder();
  std::system(("rm -rf '" + folder + "'").c_str());
  mkdir(folder.c_str(), 0700);
  std::ofstream(folder + "/41.pdf") << "an earlier job";
  {
    auto unfinished = platform::PrinterDC::Create(platform::kFilePrinterName, {});
    EXPECT_EQ(unfinished->StartDoc("Unfinished"), 42);
    EXPECT_TRUE(unfinished->StartPage());
  }
  auto empty = platform::PrinterDC::Create(platform::kFilePrinterName, {});
  EXPECT_EQ(empty->StartDoc("Empty"), 42);
  EXPECT_TRUE(empty->EndDoc());
  EXPECT_TRUE(empty->output_path().empty());
  EXPECT_NE(access((folder + "/42.pdf").c_str(), F_OK), 0);
  EXPECT_FALSE(empty->StartPage());

  auto printed = platform::PrinterDC::Create(platform::kFilePrinterName, {});
  EXPECT_EQ(PrintPages(*printed, {"Page"}), folder + "/42.pdf");
}

TEST(FilePrinter, RasterOperationsActAsOnWhitePaper) {
  auto printer = platform::PrinterDC::Create(platform::kFilePrinterName, {});
  ASSERT_GT(printer->StartDoc("Operations"), 0);
  ASSERT_TRUE(printer->StartPage());
  platform::DeviceContext& dc = printer->dc();
  dc.SelectPen({platform::kPsNull, 0, 0});
  struct Case {
    int32_t rop;
    platform::Colour brush, printed;
  } cases[] = {
      {platform::kR2XorPen, 0x00FFFF, 0xFF0000},     // yellow over white: blue
      {platform::kR2NotXorPen, 0x00FFFF, 0x00FFFF},  // the highlight of a hovered item
      {platform::kR2Nop, 0x000000, 0xFFFFFF},
      {platform::kR2Black, 0x00FFFF, 0x000000},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    dc.SelectBrush({platform::kBsSolid, cases[i].brush, 0});
    dc.SetRop2(cases[i].rop);
    int32_t left = 600 + static_cast<int32_t>(i) * 600;
    dc.Rectangle(left, 600, left + 600, 1200);
  }
  EXPECT_EQ(dc.GetPixel(900, 900), 0xFFFFFFFFu);  // paper is not read back
  ASSERT_TRUE(printer->EndPage());
  ASSERT_TRUE(printer->EndDoc());
  std::string png = platform::DesktopFolder() + "/operations";
  CommandOutput("pdftoppm -r 60 -png -singlefile '" + printer->output_path() + "' '" + png + "'");
  platform::Bitmap page = platform::Bitmap::Load(png + ".png");
  ASSERT_FALSE(page.IsEmpty());
  for (size_t i = 0; i < std::size(cases); ++i)  // 60 dots an inch: a device unit is a tenth of a pixel
    EXPECT_EQ(page.PixelAt((900 + static_cast<int32_t>(i) * 600) / 10, 90), cases[i].printed) << cases[i].rop;
}

TEST(FaxSpool, KeepsTheJobsPagesAndWhoItIsFor) {
  platform::FaxPrintInfo info;
  info.documentName = "Quote 7";
  info.recipientName = "Harbour \"Joinery\"";
  info.recipientNumber = "0299990000";
  int32_t job = 0;
  auto fax = platform::FaxStartPrintJob("Fax", info, &job);
  ASSERT_NE(fax, nullptr);
  EXPECT_GT(job, 0);
  EXPECT_TRUE(fax->StartPage());
  Text(fax->dc(), 600, 600, "Faxed page");
  EXPECT_TRUE(fax->EndPage());
  EXPECT_TRUE(fax->EndDoc());
  std::string spool = *platform::MapPath("C:\\faxes\\spool");
  EXPECT_EQ(fax->output_path(), spool + "/" + std::to_string(job) + ".pdf");
  EXPECT_EQ(PdfInfo(fax->output_path(), "Page size"), "595.276 x 841.89 pts (A4)");
  std::string record = JobFileOf(fax->output_path());
  for (const char* field : {"\"state\": \"waiting\"", "\"pages\": 1", "\"fax_printer\": \"Fax\"",
                            "\"recipient_name\": \"Harbour \\\"Joinery\\\"\"", "\"recipient_number\": \"0299990000\""})
    EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
}

// A raw job and a printed one take their numbers from one count, whichever comes first.
TEST(FilePrinter, RawJobsKeepEveryByteAndShareTheJobNumbers) {
  auto printer = platform::PrinterDC::Create(platform::kFilePrinterName, *platform::PrinterDefaults("File Printer"));
  ASSERT_NE(printer, nullptr);
  std::string pdf = PrintPages(*printer, {"Before"});
  const std::string bytes("\x1b@\0\xff\r\n", 6);
  EXPECT_EQ(platform::PrintRawDocument("pdfFactory", "Labels", bytes), platform::RawPrintStep::kDone);
  std::string raw = platform::FilePrinterFolder() + "/" + std::to_string(printer->job() + 1) + ".raw";
  EXPECT_EQ(ReadText(raw), bytes);
  EXPECT_NE(JobFileOf(raw).find("\"document\": \"Labels\""), std::string::npos);
  auto after = platform::PrinterDC::Create(platform::kFilePrinterName, *platform::PrinterDefaults("File Printer"));
  PrintPages(*after, {"After"});
  EXPECT_EQ(after->job(), printer->job() + 2);
  EXPECT_EQ(platform::PrintRawDocument("Nowhere", "Labels", bytes), platform::RawPrintStep::kOpenPrinter);
  EXPECT_EQ(platform::GetLastError(), 1801u);
  EXPECT_EQ(platform::PrinterJobs(platform::kFilePrinterName)->size(), 0u);
  EXPECT_FALSE(platform::PrinterJobs("Nowhere"));
}

// An outside sender may mark a job with several words; pausing and resuming change only
// "paused", deleting takes the job away, and the rest of the job file stays as it was.
TEST(FaxSpool, ListsPausesResumesAndDeletesJobs) {
  std::string spool = *platform::MapPath("C:\\faxes\\spool");
  std::system(("rm -rf '" + spool + "'").c_str());
  platform::FaxPrintInfo info;
  info.documentName = "FaxServer 1";
  info.recipientName = "Caf\xe9 \"Joinery\"";
  info.recipientNumber = "0299990000";
  info.senderName = "Accounts";
  int32_t job = 0;
  auto fax = platform::FaxStartPrintJob("Fax", info, &job);
  ASSERT_NE(fax, nullptr);
  EXPECT_TRUE(fax->StartPage());
  EXPECT_TRUE(fax->EndPage());
  EXPECT_TRUE(fax->EndDoc());
  auto jobs = platform::FaxJobs();
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  const platform::FaxJob& listed = jobs->front();
  EXPECT_EQ(listed.id, job);
  EXPECT_EQ(listed.type, platform::JT_SEND);
  EXPECT_EQ(listed.queue_status, 0u);
  EXPECT_EQ(listed.document, "FaxServer 1");
  EXPECT_EQ(listed.recipientName, info.recipientName);
  EXPECT_EQ(listed.senderName, "Accounts");
  EXPECT_EQ(listed.pages, 1);
  EXPECT_NEAR(static_cast<double>(listed.scheduled), static_cast<double>(std::time(nullptr)), 600.0);

  std::string record = spool + "/" + std::to_string(job) + ".json";
  std::string text = ReadText(record);
  text.replace(text.find("\"waiting\""), 9, "\"retrying failed\"");
  std::ofstream(record) << text;
  struct Step {
    uint32_t command;
    uint32_t status;
  } steps[] = {
      {platform::JC_PAUSE, platform::JS_FAILED | platform::JS_PAUSED | platform::JS_RETRYING},
      {platform::JC_PAUSE, platform::JS_FAILED | platform::JS_PAUSED | platform::JS_RETRYING},
      {platform::JC_RESUME, platform::JS_FAILED | platform::JS_RETRYING},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(platform::FaxSetJob(job, step.command));
    EXPECT_EQ(platform::FaxJobs()->front().queue_status, step.status) << step.command;
  }
  EXPECT_NE(ReadText(record).find("\"recipient_number\": \"0299990000\""), std::string::npos);
  EXPECT_FALSE(platform::FaxSetJob(job + 1, platform::JC_PAUSE));
  EXPECT_EQ(platform::GetLastError(), 87u);
  EXPECT_FALSE(platform::FaxSetJob(job, 4));
  EXPECT_TRUE(platform::FaxSetJob(job, platform::JC_DELETE));
  EXPECT_EQ(platform::FaxJobs()->size(), 0u);
  EXPECT_NE(access((spool + "/" + std::to_string(job) + ".pdf").c_str(), F_OK), 0);
}
