// The report window's viewer end to end, headless, on the probe report: Save as Text and
// Print, Find, the window's picture with a selected run and a bitmap, and the drill of a
// right click.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/png.h"
#include "platform/printer/tests/printed_files.h"
#include "platform/window/messages.h"
#include "reports/runtime/tests/probe_run.h"
#include "reports/tests/support/report_runner.h"

namespace {

using platform::testing::TestProcess;

// Starts the probe report as a separate process, steers its window by text requests, and checks
// what comes out: saved text, PDF and print job, pictures, scroll positions and the words passed
// to a drill program. Environment variables choose what the probe prints, and a policy file tells
// how its message boxes are answered. Tests wait for the report to complete before they act, and
// let the window fall idle again before taking a picture. The desktop is chosen while the globals
// are initialised, ahead of the tests that start processes.
const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr int kExitCommand = 106;
constexpr int kFindCommand = 110;
constexpr int kSetText = 12;  // WM_SETTEXT

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same path again, so a file must be finished with before its name is reused.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
}

// The window's picture, through the test kit's png.
struct Picture {
  platform::RgbaImage image;
  // The picture holds four bytes per pixel, row after row, so (x, y) starts at (y * width + x) *
  // 4. All three colours must be below 0x40, which leaves out the lighter edges of smoothed
  // letters; the fourth byte is not looked at.
  bool Dark(int32_t x, int32_t y) const {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40;
  }
  // Dark pixels in the box from (left, top) to (right, bottom).
  int DarkIn(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    // The right and bottom edges are excluded and the box is clipped to the picture there; left
    // and top must not be negative.
    int dark = 0;
    for (int32_t y = top; y < bottom && y < image.height; ++y) {
      for (int32_t x = left; x < right && x < image.width; ++x) dark += Dark(x, y);
    }
    return dark;
  }
};

Picture Snapshot(ReportWindow& window) {
  std::string path = TempPath("viewer-picture") + ".png";
  Picture picture;
  // The viewer's process writes the file, so its reply is awaited before reading. EXPECT is used
  // because ASSERT cannot return from a function with a result.
  EXPECT_TRUE(window.Request("png", path).ok);
  std::string bytes = ReadText(path);
  std::filesystem::remove(path);
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  EXPECT_EQ(platform::DecodePngRgba(data, picture.image).code, 0u);
  return picture;
}

std::vector<std::string> ProbeLines() {
  std::vector<std::string> lines;
  for (int line = 1; line <= 150; ++line) lines.push_back("Line " + std::to_string(line));
  for (const char* run : {"AB", "CD", "*end*"}) lines.push_back(run);
  return lines;
}

TEST(ReportViewerRun, SaveAsTextWritesEveryRunOnItsOwnLineAndPrintPrintsEveryPage) {
  ASSERT_TRUE(private_desktop);
  ReportOutput output = RunReport(ProbePath(), {}, {"PROBE_BODY=lines"});
  ASSERT_TRUE(output.completed) << output.errors;
  std::string saved;
  // A run ends in CR LF even where the report printed several on one line, so AB and CD are saved
  // as two lines.
  for (const std::string& line : ProbeLines()) saved += line + "\r\n";
  EXPECT_EQ(output.savedText, saved);

  // As many pages as the title counts (the last three runs after the form feed begin the
  // last), and each run in the printed text, in order.
  ASSERT_FALSE(output.printedPdf.empty()) << output.errors;
  std::smatch pages;
  // The page count depends on the height of a line, so it is taken from the window's title and
  // compared with the PDF instead of being fixed here.
  ASSERT_TRUE(std::regex_search(output.title, pages, std::regex(",   ([0-9]+) pages\\.$"))) << output.title;
  EXPECT_GE(std::stoi(pages[1]), 2);
  EXPECT_EQ(PdfInfo(output.printedPdf, "Pages"), pages[1].str());
  size_t at = 0;
  for (const std::string& run : ProbeLines()) {
    // Each search starts at the previous hit, so a run that occurs only earlier in the text fails
    // and the order is proved as well.
    at = output.printedText.find(run, at);
    ASSERT_NE(at, std::string::npos) << run;
  }
  std::string job = JobFileOf(output.printedPdf);
  EXPECT_NE(job.find("\"orientation\": \"portrait\""), std::string::npos) << job;
  // Paper 9 is A4 in the Windows numbering, and 8 in the next test is A3.
  EXPECT_NE(job.find("\"paper\": 9,"), std::string::npos) << job;
  EXPECT_EQ(output.exitStatus, 0) << output.errors;
}

// At 1,200 units to the inch 14025 is 11.69 inches, the long side of A4, so 14025 by 9900 is A4 on
// its side. A width of 16000 is beyond that and takes A3.
TEST(ReportViewerRun, ThePageSizeChoosesThePaper) {
  ASSERT_TRUE(private_desktop);
  struct Case {
    const char* page;
    const char* orientation;
    int paper;
  } cases[] = {{"14025 9900", "landscape", 9}, {"16000 14025", "landscape", 8}};
  for (const Case& c : cases) {
    ReportOutput output = RunReport(ProbePath(), {}, {"PROBE_BODY=lines", std::string("PROBE_PAGE=") + c.page});
    ASSERT_FALSE(output.printedPdf.empty()) << c.page << output.errors;
    std::string job = JobFileOf(output.printedPdf);
    EXPECT_NE(job.find(std::string("\"orientation\": \"") + c.orientation + "\""), std::string::npos) << c.page << job;
    EXPECT_NE(job.find("\"paper\": " + std::to_string(c.paper) + ","), std::string::npos) << c.page << job;
  }
}

// The probe run with a body until its report has completed, its boxes answered by the
// policy rules given (and its exit question by Yes).
class FinishedProbe {
 public:
  FinishedProbe(const std::string& rules, std::vector<std::string> environment)
      : policy_(TempPath("viewer-policy")), process_(ProbePath(), {}, WithPolicy(rules, environment)),
        window_(process_.pid()) {}
  ~FinishedProbe() { std::filesystem::remove(policy_); }
  bool Completed() {
    // The title returned is searched again, so a wait that ends without the text counts as not
    // completed. The idle request comes last, so that callers start from a settled window.
    return window_.found() && window_.WaitForTitle("Completed at").find("Completed at") != std::string::npos &&
           window_.Ask("idle").ok;
  }
  ReportWindow& window() { return window_; }
  // Exits through the menu command; the exit status.
  int Exit() {
    // The exit question is answered by the rule WithPolicy appends, so the wait below does not
    // depend on a person.
    window_.Command(kExitCommand);
    return process_.Wait();
  }

 private:
  // Runs while process_ is being constructed and so may use policy_ but not the members after it.
  // The temporary stream closes at the end of its statement, so the rules are on disk before the
  // probe starts.
  std::vector<std::string> WithPolicy(const std::string& rules, std::vector<std::string> environment) const {
    std::ofstream(policy_) << rules << "caption QUILLAN* => yes\n";
    environment.push_back("TARVO_BOX_POLICY=" + policy_);
    return environment;
  }
  // Members are initialised in this order, and it matters: the path is needed to write the policy,
  // the policy to start the process, and the process id to find the window.
  std::string policy_;
  TestProcess process_;
  ReportWindow window_;
};

int32_t VerticalBarPosition(ReportWindow& window) {
  platform::testing::ControlReply bar = window.Request("scrollbar", "vert");
  // The position starts at -1 and keeps that value if the reply does not hold four numbers; the
  // find test then fails, as it asks for more than -1.
  int32_t min = 0, max = 0, page = 0, pos = -1;
  std::sscanf(bar.value.c_str(), "%d %d %d %d", &min, &max, &page, &pos);
  return pos;
}

std::string ChildOf(ReportWindow& window, const std::string& parent, const std::string& className) {
  for (const std::string& line : window.Ask("windows").lines) {
    std::vector<std::string> fields = TabFields(line);
    // A row gives the window, its parent and its class, separated by tabs. The first match is
    // returned, and an empty string if there is none.
    if (fields.size() > 2 && fields[1] == parent && fields[2] == className) return fields[0];
  }
  return "";
}

// Whether the find dialog has gone (within 30 seconds): it closes as the box shows.
bool FindDialogGone(ReportWindow& window) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    bool open = false;
    // The caption must be exactly "Find", so the "Find . . ." message box is not taken for the
    // dialog.
    for (const std::string& line : window.Ask("boxes").lines) open = open || TabFields(line)[1] == "Find";
    if (!open) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ReportViewerRun, FindHighlightsEachMatchInTurnThenSaysStringNotFound) {
  ASSERT_TRUE(private_desktop);
  // These rules leave both boxes standing for the test to read and answer. The star covers the
  // blanks that end the second caption.
  FinishedProbe probe("caption Find => open\ncaption Find . . .* => open\n", {"PROBE_BODY=lines"});
  ASSERT_TRUE(probe.Completed());
  ReportWindow& window = probe.window();
  ASSERT_TRUE(window.Command(kFindCommand));
  std::vector<std::string> dialog = window.WaitForBox("Find");
  ASSERT_FALSE(dialog.empty());
  std::string edit = ChildOf(window, dialog[0], "EDIT");
  ASSERT_FALSE(edit.empty());
  ASSERT_TRUE(window.Ask("sendtext " + edit + " " + std::to_string(kSetText) + " 0 Line 15").ok);

  // Each match is highlighted one inch (96 pixels) below the top of the window.
  int32_t previous = -1;
  for (const char* match : {"Line 15", "Line 150"}) {
    ASSERT_TRUE(window.Ask("answer " + dialog[0] + " ok").ok) << match;
    ASSERT_TRUE(window.Ask("idle").ok);
    Picture picture = Snapshot(window);
    // The box holds 40 by 7, or 280 pixels. More than half of them dark means a run drawn white on
    // black, not plain text.
    EXPECT_GT(picture.DarkIn(0, 97, 40, 104), 150) << match;
    int32_t position = VerticalBarPosition(window);
    EXPECT_GT(position, previous) << match;
    previous = position;
  }
  ASSERT_TRUE(window.Ask("answer " + dialog[0] + " ok").ok);
  std::vector<std::string> box = window.WaitForBox("Find . . .");
  ASSERT_GE(box.size(), 3u);
  EXPECT_EQ(box[1], "Find . . .                 ");
  EXPECT_EQ(box[2], "String not found");
  // Checked while the message box is still unanswered, which shows that the dialog does not wait
  // for the answer.
  EXPECT_TRUE(FindDialogGone(window));
  ASSERT_TRUE(window.Ask("answer " + box[0] + " ok").ok);
  EXPECT_EQ(probe.Exit(), 0);
}

// A 2 x 2 24-bit BMP of one colour (blue, green, red).
std::string SolidBmp(uint8_t blue, uint8_t green, uint8_t red) {
  std::string b = "BM";
  auto u32 = [&b](uint32_t v) {
    // BMP numbers are stored with the low byte first.
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&b](uint16_t v) {
    b += static_cast<char>(v);
    b += static_cast<char>(v >> 8);
  };
  // The file size: 14 bytes of file header, 40 of picture header and 16 of pixels, 70 in all.
  u32(14 + 40 + 16);
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(2);
  u32(2);
  u16(1);
  u16(24);
  u32(0);
  u32(16);
  // 2,835 pixels per metre is about 72 to the inch.
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int row = 0; row < 2; ++row) {
    for (int pixel = 0; pixel < 2; ++pixel) b += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
    // BMP rows fill whole groups of four bytes: two pixels take 6, so 2 more make 8, and two rows
    // give the 16 bytes counted above.
    b += std::string(2, '\0');
  }
  return b;
}

TEST(ReportViewerRun, TheWindowShowsTheRunsAClickSelectsOneAndABitmapIsDrawn) {
  ASSERT_TRUE(private_desktop);
  {
    // The block ends this probe and removes its policy file before the second probe writes its own
    // at the same path.
    FinishedProbe probe("", {"PROBE_BODY=lines"});
    ASSERT_TRUE(probe.Completed());
    ReportWindow& window = probe.window();
    Picture plain = Snapshot(window);
    int textDark = plain.DarkIn(0, 0, 40, 10);
    EXPECT_GT(textDark, 10) << "Line 1 is drawn";
    ASSERT_TRUE(window.Request("click", "5 5").ok);
    ASSERT_TRUE(window.Ask("idle").ok);
    Picture marked = Snapshot(window);
    // The picture before the click is the measure, so the test does not depend on how dark the
    // font draws.
    EXPECT_GT(marked.DarkIn(0, 0, 40, 10), 2 * textDark) << "Line 1 is drawn white on black";
    EXPECT_EQ(probe.Exit(), 0);
  }
  std::string bmp = TempPath("viewer-red") + ".bmp";
  std::ofstream(bmp, std::ios::binary) << SolidBmp(0, 0, 255);
  FinishedProbe probe("", {"PROBE_BODY=picture", "PROBE_BMP=" + bmp});
  ASSERT_TRUE(probe.Completed());
  Picture picture = Snapshot(probe.window());
  // The inch square from (96, 96) to (192, 192) in the bitmap's red.
  const uint8_t* centre = &picture.image.rgba[(static_cast<size_t>(144) * picture.image.width + 144) * 4];
  // The decoded picture has red first, while the BMP stores blue first; a mix-up of the two would
  // turn this pixel blue.
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 0);
  EXPECT_EQ(centre[2], 0);
  const uint8_t* outside = &picture.image.rgba[(static_cast<size_t>(200) * picture.image.width + 200) * 4];
  // Green tells white from red here: it is 255 in white and 0 in the bitmap's colour.
  EXPECT_EQ(outside[1], 255) << "white beyond the bitmap";
  EXPECT_EQ(probe.Exit(), 0);
  std::filesystem::remove(bmp);
}

TEST(ReportViewerRun, ARightClickStartsTheDrillProgramWithTheRunsFieldsQuoteFree) {
  ASSERT_TRUE(private_desktop);
  std::string record = TempPath("viewer-drill");
  FinishedProbe probe("", {"PROBE_BODY=drill", "PROBE_DRILL=" + platform::testing::TestProgram("envrecorder"),
                           "RECORDER_OUT=" + record});
  ASSERT_TRUE(probe.Completed());
  // The lParam packs x in the low and y in the high 16 bits, so (5, 5) is 5 * 65536 + 5 = 327685,
  // a point on the first run.
  ASSERT_TRUE(probe.window().Request("post", std::to_string(platform::WM_RBUTTONDOWN) + " 0 " +
                                         std::to_string(platform::MakeLParam(5, 5)))
                  .ok);
  std::string words;
  // The drill program runs on its own, so its file is polled for up to 20 seconds. It is opened
  // anew each time, as it may not exist yet or still be empty.
  for (int attempt = 0; attempt < 400 && words.empty(); ++attempt) {
    std::ifstream file(record);
    std::getline(file, words);
    if (words.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(words, "words [rec] [x] [9001] [abc]");
  EXPECT_EQ(probe.Exit(), 0);
  std::filesystem::remove(record);
}

}  // namespace
