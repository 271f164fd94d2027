// icon and choosecolor run from compiled scripts: the class icon a window shows, the
// colour dialog's answers, and their operand errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/windows.h"

namespace {

// Set while globals are initialised, before any test can touch the desktop. SetUp asserts the
// result, so no test body runs without a private desktop.
const bool private_desktop = platform::testing::UsePrivateDesktop();

class WindowPictures : public ::testing::Test {
 protected:
  // Gives the scripts a window without a real screen: a 400 x 300 headless surface, linked into
  // the window list and made the current output. The display lock is released before the window is
  // linked.
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    window_ = NewOWindowRecord();
    window_->surface = std::make_unique<platform::WindowSurface>(platform::MakeHeadlessScreen(), 400, 300, 0xFFFFFF);
    ReleaseDisplayLock(window_.get());
    LinkOWindow(window_.get());
    SetCurrentOutputWindow(window_.get());
    SetOutputSink(&sink_);
  }
  // Undoes SetUp while window_ and sink_ still exist, since the sink, the current window and the
  // window list were all given plain pointers to them.
  void TearDown() override {
    SetOutputSink(nullptr);
    SetCurrentOutputWindow(nullptr);
    UnlinkFromWindowList(window_.get());
  }

  std::unique_ptr<OWindow> window_;
  WindowSink sink_;
};

// A value that is not a string gives "?", so a wrong result type shows up as a failed comparison
// instead of being read as text.
std::string TextOf(RV v) { return v->type == STRING_RV ? std::string(StringText(v), StringLength(v)) : "?"; }

// A 16 x 16 icon file of one 32-bit image, opaque green.
std::string WriteIconFile() {
  std::vector<uint8_t> b = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  // The 40-byte header, 1024 bytes of pixels and 64 closing bytes, 1128 in all. It must agree with
  // what is appended below.
  uint32_t length = 40 + 16 * 16 * 4 + 16 * 4;
  // Writes both numbers low byte first, so 1128 becomes 104, 4, 0, 0. The second number, 22, is
  // where the header starts: the 14 bytes above plus these 8.
  for (uint32_t v : {length, 22u}) for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  std::vector<uint8_t> header = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
  header.resize(40, 0);
  b.insert(b.end(), header.begin(), header.end());
  for (int i = 0; i < 16 * 16; ++i) b.insert(b.end(), {0, 255, 0, 255});
  // The closing 64 bytes are 16 rows of 4 zero bytes, already counted in length.
  b.resize(b.size() + 16 * 4, 0);
  std::string path = TestAppDataFolder() + "/green.ico";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // script opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

}  // namespace

TEST_F(WindowPictures, IconBecomesTheClassIcon) {
  std::string path = WriteIconFile();
  // icon answers with a string: empty for success, an error name for a file it can't use. Only an
  // operand of the wrong type ends the run.
  EXPECT_EQ(TextOf(RunScript("icon \"" + path + "\"")), "");
  platform::Bitmap icon = window_->surface->Icon();
  // An ASSERT, because the pixel read next is valid only at this size. Position (16, 16) lies
  // outside a 16 x 16 image, so finding green there shows that the picture was scaled up.
  ASSERT_EQ(icon.width(), 32);  // the default icon size
  EXPECT_EQ(icon.PixelAt(16, 16), platform::MakeColour(0, 255, 0));

  EXPECT_EQ(TextOf(RunScript("icon \"" + TestAppDataFolder() + "/missing.ico\"")), "ERROR_FILE_NOT_FOUND");
  std::string not_icon = TestAppDataFolder() + "/not.ico";
  std::ofstream(not_icon) << "text, not an icon";
  EXPECT_EQ(TextOf(RunScript("icon \"" + not_icon + "\"")), "ERROR_INVALID_DATA");
  EXPECT_NE(ErrorLogOfFailingScript("icon 5").find("line 1, icon requires string"), std::string::npos);
}

TEST_F(WindowPictures, ChooseColourAnswers) {
  // The 300 is there to show the reduction to a low byte: 300 - 256 = 44 in the second case's
  // result. White and black are there to be dropped.
  const std::string call = "choosecolor ((1, 2, 3), ((255, 255, 255), (0, 0, 0), (10, 20, 300)))";
  struct Case {
    const char* policy;
    const char* printed;
  } cases[] = {
      // Cancel (and no rule, headless): the operand as it came.
      {"", "((1, 2, 3), ((255, 255, 255), (0, 0, 0), (10, 20, 300)))"},
      // OK: the colour, and the custom colours other than white and black, as low bytes.
      {"caption Color => ok\n", "((1, 2, 3), ((10, 20, 44)))"},
  };
  for (const Case& c : cases) {
    // Each pass replaces the whole policy file and closes it before the script runs, so no rule
    // carries over from the case before.
    std::ofstream(platform::DesktopPath("box-policy")) << c.policy;
    EXPECT_EQ(DescribeValue(RunScript(call)), c.printed) << c.policy;
  }
}

// The rows fail at successive depths: the operand's order, the colour's length, a component's type
// (3.0 is refused although it is whole), the second operand's type, and finally one bad colour
// inside a list whose first colour is good.
TEST_F(WindowPictures, ChooseColourOperandErrors) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"choosecolor (1, 2, 3)", "choosecolor requires tuple of order 2"},
      {"choosecolor ((1, 2), nil)", "choosecolor requires (R,G,B) as 1st arg"},
      {"choosecolor ((1, 2, 3.0), nil)", "choosecolor requires (R,G,B) as 1st arg"},
      {"choosecolor ((1, 2, 3), 4)", "choosecolor requires tuple as 2nd arg"},
      {"choosecolor ((1, 2, 3), ((1, 2, 3), (4, 5)))", "choosecolor requires (R,G,B)'s in 2nd arg"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorLogOfFailingScript(c.script).find(std::string("line 1, ") + c.message), std::string::npos) << c.script;
}
