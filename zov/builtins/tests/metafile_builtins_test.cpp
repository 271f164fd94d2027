// The metafile builtins run from compiled scripts: what a recording's bounds measure, what
// a quarter turn makes of them, recordings in memory and through ETR, and the errors of
// closing, opening and wrapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/test_process.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/display_list.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/windows.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

class MetafileBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    window_ = TestWindow();
    LinkOWindow(window_.get());
    SetCurrentOutputWindow(window_.get());
    SetOutputSink(&sink_);
    RegisterGraphicValuePrinters();
    folder_ = TestAppDataFolder() + "/";
  }
  void TearDown() override {
    SetOutputSink(nullptr);
    SetCurrentOutputWindow(nullptr);
    UnlinkFromWindowList(window_.get());
  }

  std::unique_ptr<OWindow> window_;
  WindowSink sink_;
  std::string folder_;
};

// A memory recording of one horizontal line 1200 device units long (2400 twids at 600 dots
// per inch) drawn with a pen 8 units wide (15 twids).
const char* kLineRecording =
    "let dc = emf_create 0 in valof (select dc; pen (0, 0, 0, 15); absco (600, 600); line (2400, 0); select 0; "
    "res emf_close dc)";

}  // namespace

TEST_F(MetafileBuiltins, DimensionsAreTheBoundsInDeviceUnitsOrTwids) {
  std::string emf = std::string("(") + kLineRecording + ")";
  // The line reaches half its pen's width beyond its ends and to either side.
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions (" + emf + ", 1)")), "(1208, 8)");
  // Twids at the window's 96 dots per inch; (emf, 0) is the emf alone.
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions (" + emf + ", 0)")), "(15100, 100)");
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions " + emf)), "(15100, 100)");
}

TEST_F(MetafileBuiltins, QuarterTurnsSwapTheBoundsAndFourComeBack) {
  std::string emf = std::string("(") + kLineRecording + ")";
  // About the line's length high and one pen width wide.
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions (rotateemf90 " + emf + ", 1)")), "(8, 1208)");
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions (rotateemf90 (rotateemf90 (rotateemf90 (rotateemf90 " + emf +
                               "))), 1)")),
            "(1208, 8)");
}

TEST_F(MetafileBuiltins, MetafilesSurviveFilesCopiesAndEtr) {
  std::string a = folder_ + "a.emf", b = folder_ + "b.emf";
  // Recorded into a file, copied to another, opened again, and sent through ETR.
  RunScript(std::string("emf_copy ((") + kLineRecording + "), \"" + b + "\")");
  RunScript("let dc = emf_create \"" + a + "\" in valof (select dc; pen (0, 0, 0, 15); absco (600, 600); "
            "line (2400, 0); select 0; res emf_close dc)");
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::string bytes_a{std::istreambuf_iterator<char>(first), {}}, bytes_b{std::istreambuf_iterator<char>(second), {}};
  EXPECT_GT(bytes_a.size(), 108u);
  EXPECT_EQ(bytes_a, bytes_b);
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions (b2emf (file \"" + b + "\"), 1)")), "(1208, 8)");
  EXPECT_EQ(DescribeValue(RunScript("emf_getdimensions ((etr2t (t2etr (openemf \"" + a + "\", 1))) 0, 1)")),
            "(1208, 8)");
}

TEST_F(MetafileBuiltins, PrintedMetafileIsOneItemAtItsBoundsSize) {
  RunScript(std::string("(") + kLineRecording + "); \"\"");
  std::string dump = DumpDisplayList(window_.get());
  // At the output position the recording left, 1208 x 8 pixels at 96 dots per inch are
  // 15100 x 100 twids.
  EXPECT_EQ(dump, "cell 0 0 9900 14025\n  metafile 600 600 15700 700 flags=0x0 id=0 bytes=200\n");
}

TEST_F(MetafileBuiltins, MisuseAndDamageEndTheRunWithWhatWentWrong) {
  std::string bad = folder_ + "bad.emf";
  std::ofstream(bad) << "not a metafile at all, not even close to one hundred and eight bytes long";
  struct Case {
    std::string script;
    const char* message;
  } cases[] = {
      {"let dc = emf_create 0 in (select dc; emf_close dc)", "trying to close a selected emf dc"},
      {"let dc = emf_create 0 in (emf_close dc; emf_close dc)", "emf_close failed because ERROR_INVALID_HANDLE"},
      {"emf_close 5", "emf_close requires EMFDC_RV"},
      {"openemf \"" + folder_ + "missing.emf\"", "openemf failed because ERROR_FILE_NOT_FOUND"},
      {"openemf \"" + bad + "\"", "openemf failed because ERROR_INVALID_DATA"},
      {"openemf 5", "openemf requires string"},
      {"b2emf (file \"" + bad + "\")", "b2emf invalid metafile"},
      {"b2emf 5", "b2xxx requires byte or file rv"},
      {"emf_copy 5", "emf_copy requires 2-tuple"},
      {"emf_copy (5, \"x\")", "emf_copy requires (emf, s)"},
      {"emf_getdimensions (5, 1)", "emf_getdimensions requires emf or (emf, ref)"},
      {std::string("emf_getdimensions ((") + kLineRecording + "), \"1\")", "emf_getdimensions requires emf or (emf, ref)"},
      {"rotateemf90 5", "rotateemf requires emf"},
      {"emf_create \"" + folder_ + "no/such/folder/a.emf\"",
       "emf_create return NULL because ERROR_PATH_NOT_FOUND when passed"},
  };
  for (const Case& c : cases)
    EXPECT_NE(ErrorLogOfFailingScript(c.script).find(std::string("line 1, ") + c.message), std::string::npos) << c.script;
}

TEST_F(MetafileBuiltins, ClosedMetafileIsNoLongerOne) {
  EXPECT_NE(ErrorLogOfFailingScript(std::string("let e = ") + kLineRecording + " in (close e; emf_getdimensions e)")
                .find("emf_getdimensions failed because ERROR_INVALID_DATA"),
            std::string::npos);
}
