// Printing and faxing in real zov runs: the window's own commands posted through the test
// kit, the print dialog answered by the answer policy, the jobs read back from the file
// printer's folder and the fax page files from drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_process.h"
#include "platform/printer/tests/printed_files.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();

class ZovPrintingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    gate_ = sandbox_.folder() + "/gate";
    ASSERT_EQ(mkfifo(gate_.c_str(), 0600), 0);
    desktop_ = std::getenv("TARVO_DESKTOP");
    std::ofstream(desktop_ + "/box-policy") << "caption Print => ok | printer=file printer\n";
  }

  // Three pages, each with its own line of text; the run waits at the gate.
  std::unique_ptr<TestProcess> Run() {
    std::string script = sandbox_.WriteScript(
        "pages.zov", "valof (font (\"Courier New\", 8); absco (1200, 1200); \"Page one\"; absco (1200, 15225); "
                     "\"Page two\"; absco (1200, 29250); \"Page three\"; (let g = input \"" +
                         gate_ + "\" in \"\"); res \"\")");
    return std::make_unique<TestProcess>(Zov(), std::vector<std::string>{script},
                                         std::vector<std::string>{"TARVO_HEADLESS=1", "CUPS_SERVER=" + desktop_ + "/no-cups.sock",
                                                                  "TARVO_DRIVES=C=" + sandbox_.folder() + "/c"});
  }

  // The job the file printer wrote last, once its sidecar is there.
  std::string PrintedJob(int job) {
    std::string pdf = desktop_ + "/printer/" + std::to_string(job) + ".pdf";
    for (int i = 0; i < 6000 && ReadText(pdf.substr(0, pdf.size() - 4) + ".json").empty(); ++i) Pause();
    return pdf;
  }

  ZovSandbox sandbox_;
  std::string gate_;
  std::string desktop_;
};

}  // namespace

TEST_F(ZovPrintingRun, PrintCommandPrintsEveryPageThroughTheDialog) {
  std::unique_ptr<TestProcess> run = Run();
  RunWindow window = Started(*run, 6);
  Ask(window, "post " + window.hwnd + " 273 103 0");
  std::string pdf = PrintedJob(1);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  const char* texts[] = {"Page one", "Page two", "Page three"};
  for (int page = 1; page <= 3; ++page) EXPECT_NE(PdfPageText(pdf, page).find(texts[page - 1]), std::string::npos);
  std::string sidecar = JobFileOf(pdf);
  for (const char* field : {"\"paper\": 9", "\"orientation\": \"portrait\"", "\"copies\": 1"})
    EXPECT_NE(sidecar.find(field), std::string::npos) << field << " in " << sidecar;

  // The PDF printer command prints on the file printer without asking.
  std::ofstream(desktop_ + "/box-policy") << "caption Print => cancel\n";
  Ask(window, "post " + window.hwnd + " 273 117 0");
  EXPECT_EQ(PdfInfo(PrintedJob(2), "Pages"), "3");

  // Fax page files of every page.
  Ask(window, "post " + window.hwnd + " 273 113 0");
  EXPECT_EQ(CommandOutput("ls '" + sandbox_.folder() + "/c/faxes'"), "fax01.emf\nfax02.emf\nfax03.emf\n");
  ASSERT_TRUE(OpenGate(gate_));
  EXPECT_EQ(WaitForExit(*run), 0) << run->ErrorText();
}

TEST_F(ZovPrintingRun, PageGivesEveryPageCellTheNewSize) {
  std::string script = sandbox_.WriteScript(
      "landscape.zov", "valof (absco (1200, 1200); \"Page one\"; absco (1200, 15225); \"Page two\"; page (14025, 9900); "
                       "\"Turned\"; (let g = input \"" + gate_ + "\" in \"\"); res \"\")");
  TestProcess run(Zov(), {script}, {"TARVO_HEADLESS=1"});
  // "Turned" is listed once the page size has been set.
  RunWindow window = Started(run, 5);
  std::vector<std::string> cells;
  for (const std::string& line : Ask(window, "displaylist " + window.hwnd).lines)
    if (line.rfind("cell ", 0) == 0) cells.push_back(line);
  // Each cell keeps its place and takes the new size from there.
  EXPECT_EQ(cells, (std::vector<std::string>{"cell 0 0 14025 9900", "cell 0 14025 14025 23925"}));
  ASSERT_TRUE(OpenGate(gate_));
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}
