// The window's own commands in real runs, posted through the test kit while the script
// waits at its gate: Save as CSV and Convert to Excel with the files they write, Exit on a
// running script, the fax page-range dialog, and private messages from another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/tests/x_server.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ControlReply;
using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();
// Each run chooses its screen itself: headless runs say so, screen runs get DISPLAY.
const bool screen_chosen_per_run = unsetenv("TARVO_HEADLESS") == 0;

// One line of the box policy that Environment writes out: a box with this caption is answered ok.
// It ends in a line feed so that a test can append its next policy line straight after it.
constexpr char kTransfer[] = "caption Tarvo Report Transfer to Microsoft EXCEL => ok\n";
constexpr char kFaxDialog[] = "Quillan Computer Fax Dialog";

// Holds a script at a FIFO while a test works on its window. A test starts zov with Script and
// Environment, waits with Started until the drawing is listed, posts its commands, and then lets
// the script go on, mostly through Finish. Without the gate the script could end before the
// command arrives.
class OwnCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
    gate_ = sandbox_.folder() + "/gate";
    // The FIFO must exist before a script names it. Opening it for reading blocks until a writer
    // opens the other end, and that is what stops the script.
    ASSERT_EQ(mkfifo(gate_.c_str(), 0600), 0);
  }

  // A script that draws, then waits at the gate.
  std::string Script(const std::string& drawing) {
    // The drawing is spliced in ahead of a semicolon, so it may itself be several expressions
    // joined by semicolons, with none at its end.
    return sandbox_.WriteScript("report.zov",
                                "valof (" + drawing + "; (let g = input \"" + gate_ + "\" in \"\"); res 0)");
  }

  // Adds the common variables after the test's own. The policy goes into a file of the sandbox,
  // and the run gets only that file's path. TARVO_HEADLESS=1 is put in every time, so a test that
  // wants a screen has to erase it again.
  std::vector<std::string> Environment(const std::string& policy, std::vector<std::string> more = {}) {
    more.push_back("TARVO_HEADLESS=1");
    more.push_back("XDG_DATA_HOME=" + sandbox_.folder() + "/data");
    more.push_back("TARVO_BOX_POLICY=" + sandbox_.WriteScript("box-policy", policy));
    return more;
  }

  // A stand-in xdg-open, first on the PATH this answers, records what it is given in the file.
  std::string StandInOpener(const std::string& record) {
    const std::string bin = sandbox_.folder() + "/bin";
    fs::create_directories(bin);
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it can be run. echo ends the record with a line feed, which a test must count when it waits
    // for the record's size.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" > " << record << "\n";
    // Without the execute bit a search of the PATH would not take this file as a program.
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    return "PATH=" + bin + ":/usr/bin:/bin";
  }

  // Posts message 273 with the command's id as its first parameter and 0 as its second.
  void Command(RunWindow& window, int id) { Ask(window, "post " + window.hwnd + " 273 " + std::to_string(id) + " 0"); }

  // The file once it holds `size` bytes; empty when it never does.
  std::string WrittenFile(const std::string& path, size_t size) {
    // Waiting for the size as well as the name keeps a file that is still being written from being
    // read too early. A longer file is returned whole, so surplus bytes show up in the caller's
    // comparison.
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause())
      if (fs::exists(path) && fs::file_size(path) >= size) return ReadFile(path);
    return "";
  }

  // For runs that end by themselves once the script is through, as the headless ones do. A failed
  // ASSERT here leaves only this helper, and the calling test goes on.
  void Finish(TestProcess& run) {
    ASSERT_TRUE(OpenGate(gate_));
    EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
  }

  ZovSandbox sandbox_;
  // Path of the FIFO, set in SetUp; Script builds it into the script text and Finish opens it.
  std::string gate_;
};

// What python3's zipfile reads of a workbook's sheet and shared strings.
std::string WorkbookXml(const std::string& path) {
  // With -c, sys.argv[1] is the first argument after the program text, here the workbook's path.
  // The sheet is printed before the shared strings, so one text can be searched for both.
  TestProcess python("/usr/bin/python3",
                     {"-c",
                      "import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "print(z.read('xl/worksheets/sheet1.xml').decode())\n"
                      "print(z.read('xl/sharedStrings.xml').decode())\n",
                      path});
  // The output is read to its end before the wait, since a process that writes to a full pipe
  // blocks until somebody reads.
  std::string xml = python.ReadRest();
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(python.Wait(), 0) << python.ErrorText();
  return xml;
}

// Looks at the folder itself and not below it, in no particular order. The iterator throws when
// the folder is missing, so tests create it first.
std::vector<std::string> Workbooks(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".xlsx") found.push_back(entry.path());
  return found;
}

}  // namespace

// "A" and "B" are drawn one after the other at the same height and join to "AB"; "C" is placed at
// 2400 instead of 1200 and becomes the second line. Two boxes are answered by the policy: the
// transfer dialog, and the file dialog with the path to write.
TEST_F(OwnCommands, SaveAsCsvWritesTheLinesWithCrLfBetweenThem) {
  const std::string csv = sandbox_.folder() + "/out.csv";
  TestProcess run(Zov(), {Script("absco (1200, 1200); \"A\"; \"B\"; absco (1200, 2400); \"C\"")},
                  Environment(std::string(kTransfer) + "caption Specify a location to write the csv file to => ok | path=" +
                              csv + "\n"));
  // Four entries: the page cell and the three texts.
  RunWindow window = Started(run, 4);
  Command(window, 102);
  // Five bytes: A, B, CR, LF, C. Nothing follows the last line.
  EXPECT_EQ(WrittenFile(csv, 5), std::string("AB\r\nC"));
  Finish(run);
}

// The widths 5 and 3 cut "Alpha  12 rest of line" into "Alpha", "  1" and the remainder "2 rest of
// line". The middle piece is stored as the number 1, the other two as strings.
TEST_F(OwnCommands, ConvertToExcelWritesAWorkbookOfTypedCellsAndOpensNothingHeadless) {
  // A temporary folder of the test's own, so that the one workbook found in it must come from this
  // run.
  const std::string temp = sandbox_.folder() + "/tmp";
  fs::create_directories(temp);
  const std::string opened = sandbox_.folder() + "/opened";
  TestProcess run(Zov(), {Script("columnwidth (5, 3); \"Alpha  12 rest of line\"")},
                  Environment(kTransfer, {"TMPDIR=" + temp, StandInOpener(opened)}));
  RunWindow window = Started(run, 2);
  Command(window, 118);
  // The folder is listed without polling, so the test relies on the workbook being there when
  // Command returns.
  std::vector<std::string> books = Workbooks(temp);
  ASSERT_EQ(books.size(), 1u) << run.ErrorText();
  struct stat info;
  ASSERT_EQ(stat(books[0].c_str(), &info), 0);
  // The mask drops the file type bits; what is left must let the owner alone read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string xml = WorkbookXml(books[0]);
  // Each width is written as the script's number plus 0.7109375, so 5 gives 5.7109375 and 3 gives
  // 3.7109375.
  EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"5.7109375\" customWidth=\"1\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<col min=\"2\" max=\"2\" width=\"3.7109375\" customWidth=\"1\"/>"), std::string::npos) << xml;
  // A cell with t="s" holds an index into the shared strings: A1 points at string 0, "Alpha", and
  // C1 at string 1, "2 rest of line". B1 has no such mark, so its 1 is the number itself.
  EXPECT_NE(xml.find("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<si><t>Alpha</t></si><si><t>2 rest of line</t></si>"), std::string::npos) << xml;
  EXPECT_FALSE(fs::exists(opened));
  Finish(run);
}

TEST_F(OwnCommands, ConvertToExcelOnAScreenOpensTheWorkbook) {
  PrivateXServer server("640x480x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  const std::string temp = sandbox_.folder() + "/tmp";
  fs::create_directories(temp);
  const std::string opened = sandbox_.folder() + "/opened";
  std::vector<std::string> environment = Environment(kTransfer, {"TMPDIR=" + temp, StandInOpener(opened),
                                                                 "DISPLAY=" + server.display()});
  // Environment has put the headless setting in; it must go, or DISPLAY would not make this a
  // screen run.
  std::erase(environment, std::string("TARVO_HEADLESS=1"));
  TestProcess run(Zov(), {Script("\"Total 42\"")}, environment);
  RunWindow window = Started(run, 2);
  Command(window, 118);
  // On a screen the transfer dialog is shown: the user says OK.
  std::string dialog;
  // The dialog appears some time after the command, so the open boxes are polled. The first field
  // of a line is the box's handle and the second its caption.
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && dialog.empty(); Pause()) {
    for (const std::string& line : Ask(window, "boxes").lines)
      if (Fields(line)[1] == "Tarvo Report Transfer to Microsoft EXCEL") dialog = Fields(line)[0];
  }
  ASSERT_FALSE(dialog.empty());
  Ask(window, "answer " + dialog + " ok");
  std::vector<std::string> books = Workbooks(temp);
  ASSERT_EQ(books.size(), 1u) << run.ErrorText();
  // One byte more than the path, for the line feed that echo adds.
  EXPECT_EQ(WrittenFile(opened, books[0].size() + 1), books[0] + "\n");
  ASSERT_TRUE(OpenGate(gate_));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  // On a screen the window stays open after the script has completed, so Finish would wait in
  // vain; message 16 closes it. Request is used because the process may end before it answers.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// Same text and widths as in the workbook test, but TMPDIR names a plain file. The csv file then
// gets the line uncut, with both blanks after "Alpha": 22 bytes.
TEST_F(OwnCommands, AWorkbookThatCannotBeWrittenIsReportedAndTheCsvFileWritten) {
  const std::string csv = sandbox_.folder() + "/fallback.csv";
  // A file where the temporary folder should be: nothing can be made in it.
  const std::string not_a_folder = sandbox_.WriteScript("tmp", "");
  TestProcess run(Zov(), {Script("columnwidth (5, 3); \"Alpha  12 rest of line\"")},
                  Environment(std::string(kTransfer) + "caption Specify a location to write the csv file to => ok | path=" +
                                  csv + "\n",
                              {"TMPDIR=" + not_a_folder}));
  RunWindow window = Started(run, 2);
  Command(window, 118);
  EXPECT_EQ(WrittenFile(csv, 22), "Alpha  12 rest of line");
  Finish(run);
  // The boxes are read from the run's error text, which is complete only now that the run has
  // ended.
  platform::testing::ShownBox box = platform::testing::FirstShownBox(run.ErrorText());
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.caption, "Error");
}

// The policy answers the question with no in the first run and with yes in the second. The braces
// end the first run's objects before the second run starts at the same gate.
TEST_F(OwnCommands, ExitOnARunningScriptAsksFirst) {
  {
    TestProcess run(Zov(), {Script("\"x\"")}, Environment("caption The execution thread has not finished. => no\n"));
    RunWindow window = Started(run, 2);
    Ask(window, "post " + window.hwnd + " 16 0 0");  // the close box: Exit
    EXPECT_TRUE(StillRunning(run.pid()));
    // The refused exit must leave the drawing in place as well as the process.
    EXPECT_NE(Ask(window, "displaylist " + window.hwnd).lines.size(), 0u);
    Finish(run);
  }
  TestProcess run(Zov(), {Script("\"x\"")}, Environment("caption The execution thread has not finished. => yes\n"));
  RunWindow window = Started(run, 2);
  window.control->Request("post " + window.hwnd + " 16 0 0");  // the run ends before it answers
  // The gate was not opened for this run, so it is the exit that ends it, with code 0, while the
  // script still waits.
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// One message is posted and the other sent, both with made-up parameters. The run must survive
// them, name both in its error text, and still obey its own command 109.
TEST_F(OwnCommands, AddressMessagesOfAnotherProcessAreDroppedAndTheToggleStillWorks) {
  TestProcess run(Zov(), {Script("\"x\"")}, Environment(""));
  RunWindow window = Started(run, 2);
  Ask(window, "post " + window.hwnd + " 32769 0xDEADBEEF 0x1234");
  Ask(window, "send " + window.hwnd + " 32820 0x10 0x20");
  // Gives the window's visible flag, "1" or "0". A window that is no longer listed gives "gone",
  // which cannot be mistaken for a hidden one.
  auto visible = [&] {
    for (const std::string& line : Ask(window, "windows").lines) {
      std::vector<std::string> f = Fields(line);
      if (f[0] == window.hwnd) return f[4];
    }
    return std::string("gone");
  };
  EXPECT_EQ(visible(), "1");
  Command(window, 109);
  EXPECT_EQ(visible(), "0");
  Command(window, 109);
  EXPECT_EQ(visible(), "1");
  Finish(run);
  const std::string err = run.ErrorText();
  EXPECT_NE(err.find("dropped message 32769"), std::string::npos) << err;
  EXPECT_NE(err.find("dropped message 32820"), std::string::npos) << err;
}

// The policy leaves both boxes open, so the test answers them itself. Text i is placed at 14025 *
// i - 12825, which is 1200 below the top of page i: 1200 on the first page, 15225 on the second.
TEST_F(OwnCommands, TheFaxDialogRefusesABadRangeAndFaxesAReversedOne) {
  sandbox_.WriteScript("FaxClient.zov", "\"\"");
  // Twelve pages, each with its item.
  TestProcess run(Zov(), {Script("for i = 1 to 12 in (absco (1200, 14025 * i - 12825); \"p\")")},
                  Environment(std::string("caption ") + kFaxDialog + " => open\ncaption Page Range Invalid => open\n",
                              {"FaxServer=faxhost"}),
                  sandbox_.folder());
  // Twelve page cells and twelve texts.
  RunWindow window = Started(run, 24);
  window.control->Request("post " + window.hwnd + " 273 115 0");
  // Waits for an open box with this caption and gives its fields, the handle first, or an empty
  // vector when the deadline passes.
  auto box = [&](const std::string& caption) {
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
      for (const std::string& line : window.control->Request("boxes").lines)
        if (Fields(line).size() > 1 && Fields(line)[1] == caption) return Fields(line);
    }
    return std::vector<std::string>{};
  };
  std::vector<std::string> dialog = box(kFaxDialog);
  ASSERT_FALSE(dialog.empty());
  std::string edit, pages;
  // The dialog's controls are the windows whose second field is the dialog's handle. The third
  // field is their class and the fourth their text.
  for (const std::string& line : window.control->Request("windows").lines) {
    std::vector<std::string> f = Fields(line);
    if (f[1] == dialog[0] && f[2] == "EDIT") edit = f[0];
    if (f[1] == dialog[0] && f[3] == "Pages:") pages = f[0];
  }
  ASSERT_FALSE(edit.empty());
  ASSERT_FALSE(pages.empty());

  // Choosing "Pages:" takes the typing to the range.
  // "Pages:" chosen, a range in its field (WM_SETTEXT), then "Fax".
  auto fax_pages = [&](const std::string& range) {
    window.control->Request("click " + pages + " 5 5");
    window.control->Request("idle");
    window.control->Request("sendtext " + edit + " 12 0 " + range);
    window.control->Request("answer " + dialog[0] + " ok");
  };
  // 0 lies just below the lowest page allowed.
  fax_pages("0");
  std::vector<std::string> invalid = box("Page Range Invalid");
  ASSERT_FALSE(invalid.empty());
  std::string listed;
  // The lines are joined with line feeds again, so that the box's message, which has a line break
  // of its own, can be matched in one piece.
  for (const std::string& line : window.control->Request("boxes").lines) listed += line + "\n";
  EXPECT_NE(listed.find("\tPage Range Invalid\tThe page range is invalid.\r\n"
                        "Please enter a page range between 1 and 65535.\tOK\n"),
            std::string::npos)
      << listed;
  window.control->Request("answer " + invalid[0] + " ok");
  EXPECT_FALSE(box(kFaxDialog).empty());  // still open

  // The range counts as 5 to 12.
  fax_pages("12-5");
  bool ended = false;
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && !ended; Pause()) {
    // Assumes the dialog is gone, and any box that still has its caption takes that back until the
    // next turn.
    ended = true;
    for (const std::string& line : window.control->Request("boxes").lines) ended &= Fields(line)[1] != kFaxDialog;
  }
  EXPECT_TRUE(ended);
  Finish(run);
  // The page files of the range, in the folder C:\faxes stands for.
  const std::string faxes = sandbox_.folder() + "/data/tarvo/c/faxes/";
  // The files are numbered by page and not from 1, with two digits at least: fax05.emf to
  // fax12.emf. Page 4 lies just outside the range.
  EXPECT_FALSE(fs::exists(faxes + "fax04.emf"));
  for (int page = 5; page <= 12; ++page) EXPECT_TRUE(fs::exists(faxes + (page < 10 ? "fax0" : "fax") + std::to_string(page) + ".emf")) << page;
}

// The quotes in the name would end a quoted argument early and make -x a word of its own. The
// start is refused instead, and the box gives the reason.
TEST_F(OwnCommands, AFaxServerNameWithAQuoteStartsNothing) {
  TestProcess run(Zov(), {Script("\"x\"")},
                  Environment(std::string("caption ") + kFaxDialog + " => ok\n", {"FaxServer=fax\" -x \"host"}));
  RunWindow window = Started(run, 2);
  Command(window, 115);
  Finish(run);
  const std::string err = run.ErrorText();
  platform::testing::ShownBox box = platform::testing::FirstShownBox(err);
  ASSERT_TRUE(box.shown) << err;
  // rfind from position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(box.text.rfind("Failed to CreateProcess ", 0), 0u) << box.text;
  EXPECT_NE(box.text.find(" because ERROR_INVALID_PARAMETER"), std::string::npos) << box.text;
}
