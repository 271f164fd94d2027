// Printer set-up: the device mode a window's page settings make, and the device context on
// a named printer, the default one and the one the print dialog gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/printersetup.h"
#include "platform/base/desktopfolder.h"

namespace {

// No CUPS server answers this process: the file printer is the only printer.
const bool kNoCups = setenv("CUPS_SERVER", (platform::DesktopFolder() + "/no-cups.sock").c_str(), 1) == 0;

// The temporary stream truncates the file and closes it at the end of the statement, so each call
// replaces the earlier rules as a whole and they are on disk before the next dialog is asked for.
void UsePolicy(const std::string& rules) { std::ofstream(platform::DesktopFolder() + "/box-policy") << rules; }

}  // namespace

// Page sizes count 1200 to the inch, while the mode's lengths are tenths of a millimetre: 12000 is
// 10 inches, so 2540, and 9000 is 1905. A size that matches a known paper gives that paper code
// and leaves length and width at 0; another size gives DMPAPER_USER with both lengths filled in. A
// page wider than it is high is landscape.
TEST(FillDevmode, PageSettingsBecomeTheDeviceMode) {
  using namespace platform;
  struct Case {
    int32_t width, height, copies, duplex, source;
    bool keep;
    // The mask tells which members of the mode count. Copies and collation are flagged in the row
    // with three copies but not in those with one, and duplex only where the window's value is not
    // 0.
    uint32_t fields;
    int16_t orientation, paper, length, paper_width, mode_copies, collate, mode_duplex, bin;
    bool a4;
  } cases[] = {
      {9900, 14025, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 1, 0, DMDUP_SIMPLEX, 0, true},
      {14025, 9900, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE, DMORIENT_LANDSCAPE, DMPAPER_A4, 0, 0, 1, 0, DMDUP_SIMPLEX, 0, true},
      {19843, 14025, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE, DMORIENT_LANDSCAPE, DMPAPER_A3, 0, 0, 1, 0, DMDUP_SIMPLEX, 0, false},
      {7013, 9900, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE, DMORIENT_PORTRAIT, DMPAPER_A5, 0, 0, 1, 0, DMDUP_SIMPLEX, 0, false},
      {5196, 10393, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE, DMORIENT_PORTRAIT, DMPAPER_ENV_DL, 0, 0, 1, 0, DMDUP_SIMPLEX, 0, false},
      {12000, 12000, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT,
       DMPAPER_USER, 2540, 2540, 1, 0, DMDUP_SIMPLEX, 0, false},
      // Lengths are cut to whole tenths of a millimetre.
      {9000, 12001, 1, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT,
       DMPAPER_USER, 2540, 1905, 1, 0, DMDUP_SIMPLEX, 0, false},
      {9900, 14025, 3, 0, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE, DMORIENT_PORTRAIT, DMPAPER_A4, 0,
       0, 3, DMCOLLATE_TRUE, DMDUP_SIMPLEX, 0, true},
      {9900, 14025, 1, 1, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_DUPLEX, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 1, 0,
       DMDUP_VERTICAL, 0, true},
      {9900, 14025, 1, 2, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_DUPLEX, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 1, 0,
       DMDUP_HORIZONTAL, 0, true},
      {9900, 14025, 1, 5, 0, false, DM_ORIENTATION | DM_PAPERSIZE | DM_DUPLEX, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 1, 0,
       DMDUP_SIMPLEX, 0, true},
      // A window that keeps the printer's settings still names its paper bin.
      {14025, 9900, 3, 1, 4, true, DM_DEFAULTSOURCE, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 1, 0, DMDUP_SIMPLEX, 4, false},
  };
  // Settings, mode and record are new for each row, so a member FillDevmode leaves alone shows its
  // default. The last row relies on this: with the printer's settings kept, a 14025 wide page with
  // 3 copies still reads portrait and 1 copy.
  for (const Case& c : cases) {
    PrintSettings window;
    window.page_width = c.width;
    window.page_height = c.height;
    window.duplex = c.duplex;
    window.paper_source = c.source;
    window.keep_printer_settings = c.keep;
    PrintDialogRecord record;
    DevMode mode;
    // The copy count is an argument of its own; window.copies is not set here.
    FillDevmode(window, mode, c.copies, record);
    std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) + " copies " + std::to_string(c.copies);
    EXPECT_EQ(mode.fields, c.fields) << at;
    EXPECT_EQ(mode.orientation, c.orientation) << at;
    EXPECT_EQ(mode.paperSize, c.paper) << at;
    EXPECT_EQ(mode.paperLength, c.length) << at;
    EXPECT_EQ(mode.paperWidth, c.paper_width) << at;
    EXPECT_EQ(mode.copies, c.mode_copies) << at;
    EXPECT_EQ(mode.collate, c.collate) << at;
    EXPECT_EQ(mode.duplex, c.mode_duplex) << at;
    EXPECT_EQ(mode.defaultSource, c.bin) << at;
    // True for A4 in both orientations, but false in the last row, although its page has A4
    // measures.
    EXPECT_EQ(record.a4, c.a4) << at;
  }
}

// One window passes through all the steps, so what a call writes into it is the starting state of
// the next.
TEST(OpenPrinterDC, NamedDefaultAndChosenPrinters) {
  ASSERT_TRUE(kNoCups);
  // The first rule answers the print dialog with the file printer, 2 copies and pages 2 to 3,
  // values that differ from what a plain print would give.
  UsePolicy("caption Print => ok | printer=File Printer | copies=2 | from=2 | to=3\n"
            "caption warning* => ok\n");
  PrintSettings window;
  window.page_width = 14025;
  window.page_height = 9900;
  window.pages = 4;
  auto chosen = OpenPrinterDC("", window, 0);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->mode().deviceName, platform::kFilePrinterName);
  EXPECT_EQ(chosen->mode().orientation, platform::DMORIENT_LANDSCAPE);
  EXPECT_EQ(chosen->mode().copies, 2);
  EXPECT_EQ(chosen->mode().collate, platform::DMCOLLATE_TRUE);
  // The dialog's answers must come back through the window, not only in the device mode.
  EXPECT_EQ(window.copies, 2);
  EXPECT_EQ(window.from_page, 2);
  EXPECT_EQ(window.to_page, 3);
  // The dialog's upper page limit comes from window.pages.
  EXPECT_EQ(ProcessPrintDialog().choice.maxPage, 4);

  // The print-to-default window prints one copy of every page without a dialog.
  UsePolicy("caption Print => cancel\n");
  // The dialog would now cancel, so a context that is not null proves it was not asked. The 2
  // copies and the range 2 to 3 left by the first call must also be replaced by 1 copy of pages 1
  // to 4.
  window.print_to_default = true;
  auto by_default = OpenPrinterDC("", window, 0);
  ASSERT_NE(by_default, nullptr);
  EXPECT_EQ(window.copies, 1);
  EXPECT_EQ(window.from_page, 1);
  EXPECT_EQ(window.to_page, 4);
  EXPECT_EQ(by_default->mode().paperSize, platform::DMPAPER_A4);

  window.print_to_default = false;
  EXPECT_EQ(OpenPrinterDC("", window, 0), nullptr);  // the dialog cancelled

  window.copies = 3;
  // The cancel rule still holds, so a printer given by name opens without the dialog and takes its
  // copies from the window; an unknown name gives null.
  auto named = OpenPrinterDC("pdfFactory", window, 0);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->mode().copies, 3);
  EXPECT_EQ(OpenPrinterDC("Nowhere", window, 0), nullptr);
}
