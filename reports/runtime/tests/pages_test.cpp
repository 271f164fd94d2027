// Report pages end to end: the probe prints a paged report into the stand-in viewer on
// loopback with the clock stopped, and the transcript shows the title blocks, headings,
// footings and page breaks, the page and font each width picks, and the title line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"
#include "reports/runtime/tests/probe_run.h"

namespace {

using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();

const char kStoppedClock[] = "TARVO_CLOCK=2021-03-17 10:00:00 stopped";
const char kFootingEnd[] = "(A/C Period: 202103 Mar-21) Wed Mar 17 10:00:00 2021";

std::string Blanks(size_t n) { return std::string(n, ' '); }
std::string Rule(size_t width) { return std::string(width, '_'); }

// The transcript lines of the probe's paged report, streamed to a listening stand-in viewer;
// `mode` follows host and port on the command line, and the probe runs in `folder`.
std::vector<std::string> PagedReport(std::vector<std::string> settings, const std::string& mode = "",
                                     const std::string& folder = "") {
  TestProcess sink("reportsink", {"listen"});
  std::string portLine = sink.ReadLine();
  EXPECT_EQ(portLine.rfind("port ", 0), 0u) << portLine;
  std::vector<std::string> args = {"127.0.0.1", portLine.substr(5)};
  if (!mode.empty()) {
    EXPECT_EQ(args[1].size(), 5u) << "the mode is the parameter text's 17th character after a port of five digits";
    args.push_back(mode);
  }
  settings.push_back("PROBE_BODY=pages");
  settings.push_back(kStoppedClock);
  TestProcess probe(ProbePath(), args, settings, folder);
  std::vector<std::string> lines = TranscriptLines(sink.ReadRest());
  EXPECT_EQ(sink.Wait(), 0) << "the viewer saw no end line";
  EXPECT_EQ(probe.Wait(), 0) << probe.ErrorText();
  return lines;
}

// The position of the first line equal to `line` at or after `from`; the size when none.
size_t Find(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
  return static_cast<size_t>(std::find(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end(), line) -
                             lines.begin());
}

std::vector<std::string> Slice(const std::vector<std::string>& lines, size_t from, size_t count) {
  from = std::min(from, lines.size());
  return std::vector<std::string>(lines.begin() + static_cast<long>(from),
                                  lines.begin() + static_cast<long>(std::min(from + count, lines.size())));
}

TEST(ReportPages, A132ColumnReportOfThreePagesHasItsTitleBlocksHeadingsAndFootings) {
  ASSERT_TRUE(private_desktop);
  std::vector<std::string> lines = PagedReport({});
  const std::string footing1 = "Page:    1" + Blanks(68) + kFootingEnd;
  const std::vector<std::string> firstPage = {
      "\x1bprintaspect 10 19",
      "\x1bname \"01 Probe Report" + Blanks(18) + "\"",
      "\x1bpageformat 1",
      "\x1b" "coord 0 100",
      "",
      Blanks(120) + "Page:    1",
      "",
      "HJ01 Harbour Joinery Pty Ltd" + Blanks(34) + "Probe Report",
      "",
      "\x1bpageformat 1",
      Rule(132),
      "Col ACol C" + Blanks(121),
      "Col BCol D" + Blanks(121),
      Rule(132),
      "\x1bpageformat 0",
      "Row 1",
  };
  EXPECT_EQ(Slice(lines, 0, firstPage.size()), firstPage);
  EXPECT_EQ(footing1.size(), 130u);

  // Sixty-six lines to a page; the second page's title block has no page format of its own.
  size_t row66 = Find(lines, "Row 66");
  EXPECT_EQ(Slice(lines, row66, 8),
            (std::vector<std::string>{"Row 66", "\x1bpageformat 1", "", Rule(132), footing1, "\x1bpageformat 0",
                                      "\x1b" "coord 0 14125", ""}));
  size_t row132 = Find(lines, "Row 132");
  EXPECT_EQ(Slice(lines, row132, 8),
            (std::vector<std::string>{"Row 132", "\x1bpageformat 1", "", Rule(132),
                                      "Page:    2" + Blanks(68) + kFootingEnd, "\x1bpageformat 0",
                                      "\x1bpageformat 1", "\x1b" "coord 0 28150"}));
  EXPECT_EQ(Slice(lines, row132 + 9, 1), (std::vector<std::string>{Blanks(120) + "Page:    3"}));

  // Every row once, in order, and the last page's footing before the end marker.
  std::vector<std::string> rows;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(rows),
               [](const std::string& line) { return line.rfind("Row ", 0) == 0; });
  ASSERT_EQ(rows.size(), 140u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], "Row " + std::to_string(i + 1));
  EXPECT_EQ(Slice(lines, Find(lines, "Row 140"), 7),
            (std::vector<std::string>{"Row 140", "\x1bpageformat 1", "", Rule(132),
                                      "Page:    3" + Blanks(68) + kFootingEnd, "\x1bpageformat 0",
                                      "*end*\x1b" "end"}));
  EXPECT_EQ(lines.size(), Find(lines, "*end*\x1b" "end") + 1);
}

// The width picks page, font and lines per page; landscape pages are 9,900 twids high, so
// the third page starts lower down the coordinate space on a portrait report.
TEST(ReportPages, TheWidthPicksThePageTheFontAndTheLinesPerPage) {
  ASSERT_TRUE(private_desktop);
  const std::string landscape = "\x1bpage 14025 9900";
  const std::string noFont;
  struct Case {
    int width;
    std::string page;
    std::string font;
    int linesPerPage;
    int thirdPageTop;
  } cases[] = {
      {80, "", "12", 50, 28150},  {96, "", "10", 56, 28150},         {97, "", noFont, 66, 28150},
      {132, "", noFont, 66, 28150}, {133, landscape, "9", 40, 19900}, {156, landscape, "9", 40, 19900},
      {157, landscape, "8", 40, 19900}, {160, landscape, "8", 40, 19900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::string> lines = PagedReport({"PROBE_WIDTH=" + std::to_string(c.width)});
    std::vector<std::string> layout;
    if (!c.page.empty()) layout.push_back(c.page);
    if (!c.font.empty()) {
      layout.push_back("\x1b" "font \"Courier New\" " + c.font);
      layout.push_back("\x1bprintaspect 0 0");
    }
    layout.push_back("\x1bpageformat 1");
    EXPECT_EQ(Slice(lines, 2, layout.size()), layout);

    const std::string lastRow = "Row " + std::to_string(c.linesPerPage);
    const size_t footing = Find(lines, lastRow) + 1;
    EXPECT_EQ(Slice(lines, footing, 2), (std::vector<std::string>{"\x1bpageformat 1", ""}));
    const std::string footingLine = Slice(lines, footing + 3, 1).at(0);
    EXPECT_EQ(footingLine.size(), static_cast<size_t>(c.width - 2));
    EXPECT_EQ(footingLine.rfind("Page:    1", 0), 0u) << footingLine;

    const std::string thirdPage = "\x1b" "coord 0 " + std::to_string(c.thirdPageTop);
    EXPECT_LT(Find(lines, thirdPage), lines.size());
  }
}

// The title line: the title sits half the room left by company and title away from the
// company's name (nothing when the room is negative), and a sub-title that is not blank
// follows it. The report's name holds 30 characters of the title, control characters as
// blanks; the title line prints the whole title as it is.
TEST(ReportPages, TheTitleLineAndTheReportName) {
  ASSERT_TRUE(private_desktop);
  const std::string company = "HJ01 Harbour Joinery Pty Ltd" + Blanks(7);
  struct Case {
    int width;
    std::string title;
    std::string subTitle;
    std::string name;
    std::string titleLine;
  } cases[] = {
      {80, "Twenty wide title 20", "", "Twenty wide title 20" + Blanks(10), company + "Twenty wide title 20"},
      {132, "Twenty wide title 20", "", "Twenty wide title 20" + Blanks(10),
       company + Blanks(23) + "Twenty wide title 20"},
      {132, "Probe Report", Blanks(30), "Probe Report" + Blanks(18), company + Blanks(27) + "Probe Report"},
      {132, "Probe Report", "Group: OAK", "Probe Report" + Blanks(18),
       company + Blanks(27) + "Probe Report" + Blanks(26) + "Group: OAK" + Blanks(20)},
      {132, "Tab\there", "", "Tab here" + Blanks(22), company + Blanks(29) + "Tab\there"},
      {132, "A title of more than thirty characters", "", "A title of more than thirty ch",
       company + Blanks(14) + "A title of more than thirty characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> lines = PagedReport({"PROBE_WIDTH=" + std::to_string(c.width), "PROBE_TITLE=" + c.title,
                                                  "PROBE_SUBTITLE=" + c.subTitle, "PROBE_ROWS=1"});
    EXPECT_EQ(Slice(lines, 1, 1), (std::vector<std::string>{"\x1bname \"01 " + c.name + "\""}));
    EXPECT_LT(Find(lines, c.titleLine), lines.size()) << "no title line " << c.titleLine;
  }
}

// Disk output: a company folder with a database and a drive C of its own, where the probe's
// paged report spools itself.
class DiskOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(CreateDatabase(folder_.path(), dbfiles::Variant::Acc));
    std::filesystem::create_directory(folder_ / "c");
  }

  // The probe's report in disk output: the parameter text "127.0.0.1 PPPPP D" has the "D"
  // as its 17th character when the port has five digits, as ephemeral ports do.
  std::vector<std::string> Spool(const std::string& mode = "D") {
    return PagedReport({"TARVO_DRIVES=C=" + (folder_ / "c"), "PROBE_ROWS=70"}, mode, folder_.path());
  }

  void SetCounter(int32_t value) {
    Database db;
    ASSERT_EQ(OpenDatabase(db, folder_.path()), "");
    DatabaseChange change(db);
    uint8_t admin[dbfiles::kAdminSize];
    ReadAdminRecord(db, admin);
    platform::bytes::PutU32(admin + kCounterOffset, static_cast<uint32_t>(value));
    WriteAdminRecord(db, admin);
    change.Commit();
    CloseDatabase(db);
  }

  int32_t Counter() {
    std::string admin = ReadText(folder_ / "data.acc").substr(0, dbfiles::kAdminSize);
    return static_cast<int32_t>(platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(admin.data()) + kCounterOffset));
  }

  std::string SpoolFile(const std::string& name) { return folder_ / ("c/user/" + name); }

  // dbcheck's verdict on the folder: the admin record and every record whole.
  std::string Checked() {
    TestProcess check("dbcheck", {folder_.path()});
    std::string verdict = check.ReadRest();
    EXPECT_EQ(check.Wait(), 0) << verdict;
    return verdict;
  }

  static constexpr uint32_t kCounterOffset = 104;
  TempFolder folder_;
};

TEST_F(DiskOutput, TheReportGoesToTheSpoolFileTheCounterNamesAndTheCounterMovesOn) {
  struct Case {
    bool set;
    int32_t stored;
    std::string mode;
    std::string file;
    int32_t after;
  } cases[] = {
      {false, 0, "D", "t0000000.nrv", 1},              // a new database, without a spool folder yet
      {true, -5, "d", "t0000000.nrv", 1},              // a negative counter counts as 0; "d" is "D"
      {true, 12345678, "D", "t2345678.nrv", 12345679},  // only the last seven digits name the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.set) SetCounter(c.stored);
    std::vector<std::string> stream = Spool(c.mode);
    EXPECT_EQ(Counter(), c.after);
    EXPECT_EQ(Checked().rfind("ok:", 0), 0u);

    // The stream keeps the page commands but has no text and no end marker.
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back(), "\x1b" "end");
    for (const std::string& line : stream) EXPECT_TRUE(line.empty() || line[0] == '\x1b') << line;

    const std::string spooled = ReadText(SpoolFile(c.file));
    const std::string lastFooting = "Page:    2" + Blanks(68) + kFootingEnd + "\r\n";
    EXPECT_EQ(spooled.substr(0, 2 + 120 + 10 + 2), "\r\n" + Blanks(120) + "Page:    1\r\n");
    EXPECT_NE(spooled.find("\r\nRow 70\r\n"), std::string::npos);
    ASSERT_GE(spooled.size(), lastFooting.size());
    EXPECT_EQ(spooled.substr(spooled.size() - lastFooting.size()), lastFooting);
    EXPECT_EQ(spooled.find("*end*"), std::string::npos);
    std::filesystem::remove(SpoolFile(c.file));
  }
}

// The counter is never taken from, nor written over, an admin record whose checksum fails.
TEST_F(DiskOutput, ADamagedAdminRecordEndsTheReportWithTheFileLayersMessageAndWritesNothing) {
  std::string data = ReadText(folder_ / "data.acc");
  data[200] = static_cast<char>(data[200] ^ 0x10);
  std::ofstream(folder_ / "data.acc", std::ios::binary | std::ios::trunc) << data;
  TestProcess sink("reportsink", {"listen"});
  std::string port = sink.ReadLine().substr(5);
  ASSERT_EQ(port.size(), 5u);
  TestProcess probe(ProbePath(), {"127.0.0.1", port, "D"},
                    {"PROBE_BODY=pages", kStoppedClock, "TARVO_DRIVES=C=" + (folder_ / "c")}, folder_.path());
  sink.ReadRest();
  EXPECT_EQ(probe.Wait(), 1 << 8);
  platform::testing::ShownBox box = platform::testing::FirstShownBox(probe.ErrorText());
  EXPECT_NE(box.text.find("Bad record checksum at 0"), std::string::npos) << box.text;
  EXPECT_EQ(ReadText(folder_ / "data.acc"), data);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "c/user"));
}

TEST_F(DiskOutput, TwoReportsAtOnceGetNumbersOfTheirOwn) {
  std::thread other([this] { Spool(); });
  Spool();
  other.join();
  EXPECT_TRUE(std::filesystem::exists(SpoolFile("t0000000.nrv")));
  EXPECT_TRUE(std::filesystem::exists(SpoolFile("t0000001.nrv")));
  EXPECT_EQ(Counter(), 2);
  Checked();
}

}  // namespace
