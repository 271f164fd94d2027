// Jobs on a CUPS queue of the test's own scheduler: the device mode arrives as the job's
// IPP attributes, and the queue takes the file printer's place as the default.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cups_test_server.h"
#include "platform/base/lasterror.h"
#include "platform/printer/printer.h"
#include "platform/printer/spooler.h"

TEST(CupsQueue, JobCarriesTheDeviceModesSettings) {
  CupsTestServer server("Office");
  EXPECT_EQ(platform::EnumPrinters(), (std::vector<std::string>{platform::kFilePrinterName, "Office"}));
  EXPECT_EQ(platform::DefaultPrinterName(), platform::kFilePrinterName);
  ASSERT_EQ(server.Admin("-d Office"), 0);
  EXPECT_EQ(platform::DefaultPrinterName(), "Office");
  EXPECT_EQ(platform::EnumPrinters(), (std::vector<std::string>{"Office", platform::kFilePrinterName}));

  struct Case {
    int16_t copies, collate, duplex, paper;
    const char *sides, *media;
  } cases[] = {
      {2, platform::DMCOLLATE_TRUE, platform::DMDUP_VERTICAL, platform::DMPAPER_A4, "two-sided-long-edge", "iso_a4_210x297mm"},
      {1, platform::DMCOLLATE_FALSE, platform::DMDUP_HORIZONTAL, platform::DMPAPER_A3, "two-sided-short-edge", "iso_a3_297x420mm"},
      {1, platform::DMCOLLATE_FALSE, platform::DMDUP_SIMPLEX, platform::DMPAPER_A5, "one-sided", "iso_a5_148x210mm"},
  };
  for (const Case& c : cases) {
    platform::DevMode mode = *platform::PrinterDefaults("Office");
    mode.copies = c.copies;
    mode.collate = c.collate;
    mode.duplex = c.duplex;
    mode.paperSize = c.paper;
    auto printer = platform::PrinterDC::Create("Office", mode);
    ASSERT_NE(printer, nullptr);
    int32_t job = printer->StartDoc("Delivery docket");
    ASSERT_GT(job, 0);
    for (int page = 0; page < 2; ++page) {
      EXPECT_TRUE(printer->StartPage());
      printer->dc().Rectangle(600, 600, 1200, 1200);
      EXPECT_TRUE(printer->EndPage());
    }
    EXPECT_TRUE(printer->EndDoc());
    EXPECT_TRUE(printer->output_path().empty());
    auto attributes = server.JobAttributes(job);
    EXPECT_EQ(attributes["copies"], std::to_string(c.copies));
    EXPECT_EQ(attributes["sides"], c.sides);
    EXPECT_EQ(attributes["media"], c.media);
    EXPECT_EQ(attributes["job-name"], "Delivery docket");
    EXPECT_EQ(attributes["document-format-supplied"], "application/pdf");
  }
}

// A queue's port never shows the password its device URI holds, and this user's choice of
// default comes before the scheduler's.
TEST(CupsQueue, PortsHideCredentialsAndTheUsersDefaultComesFirst) {
  std::string registry = platform::DesktopFolder() + "/registry";
  std::system(("rm -rf '" + registry + "'").c_str());
  mkdir(registry.c_str(), 0700);
  CupsTestServer server("Office");
  ASSERT_EQ(server.Admin("-p Remote -E -v 'socket://clerk:secret@127.0.0.1:9' -m raw"), 0);
  ASSERT_EQ(server.Admin("-d Office"), 0);
  ASSERT_TRUE(platform::SetDefaultPrinter("Remote"));
  EXPECT_EQ(platform::DefaultPrinterName(), "Remote");
  std::vector<platform::PrinterEntry> entries = platform::PrinterEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Remote");
  EXPECT_EQ(entries[0].port, "socket://127.0.0.1:9");
  EXPECT_EQ(entries[0].attributes & platform::PRINTER_ATTRIBUTE_LOCAL, platform::PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_FALSE(platform::SetDefaultPrinter("Nowhere"));
  EXPECT_EQ(platform::GetLastError(), 1801u);
  EXPECT_EQ(platform::DefaultPrinterName(), "Remote");
}
