// WritePdf on text blocks, which scripts make through a window flag: each line and each
// tab-separated part lands where the block's line step and tab advance put it, as poppler
// reads the page back.
#include "zov/builtins/pdf_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "platform/processes/environment.h"
#include "zov/builtins/tests/headless_window_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Box {
  double left, top, right;
};

// Words of the PDF with their boxes, as pdftotext -bbox reports them.
std::map<std::string, Box> Words(const std::string& pdf) {
  std::string html;
  FILE* tool = popen(("pdftotext -bbox '" + pdf + "' -").c_str(), "r");
  std::array<char, 4096> chunk;
  for (size_t n; tool && (n = fread(chunk.data(), 1, chunk.size(), tool)) > 0;) html.append(chunk.data(), n);
  if (tool) pclose(tool);
  std::map<std::string, Box> words;
  std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]+)</word>)re");
  for (std::sregex_iterator i(html.begin(), html.end(), word), end; i != end; ++i)
    words[(*i)[4]] = {std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3])};
  return words;
}

class PdfTextBlocks : public HeadlessOutputWindowTest {
 protected:
  void SetUp() override {
    HeadlessOutputWindowTest::SetUp();
    folder_ = fs::temp_directory_path() / ("pdf_writer_test_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Fonts");
    fs::create_symlink("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", folder_ / "Fonts/Arial.ttf");
    platform::SetEnvironmentVariable("windir", folder_.string());
  }
  void TearDown() override {
    platform::SetEnvironmentVariable("windir", std::nullopt);
    fs::remove_all(folder_);
    HeadlessOutputWindowTest::TearDown();
  }
  fs::path folder_;
};

TEST_F(PdfTextBlocks, LinesStepDownAndTabsMoveOnByFourBlanks) {
  OWindow* w = window_.get();
  w->flags2 |= kWf2TextInRect;
  w->font_face = "Arial";
  w->font_size = 10;
  w->current_x = 1200;
  w->current_y = 1200;
  AddTextItem(w, "Name:\tAlice\r\nTown:\tPerth");
  std::string pdf = (folder_ / "block.pdf").string();
  ASSERT_EQ(WritePdf(w, pdf, 100), 0);

  std::map<std::string, Box> words = Words(pdf);
  ASSERT_EQ(words.size(), 4u);
  const double size = 10 * 0.91;
  // Four blanks of Arial (0.278 em each) at the text's 95 percent scaling; lines 1.2 sizes apart.
  const double tab = 4 * 0.278 * size * 0.95, step = size * 20 * 841.89 / 14025;
  EXPECT_NEAR(words["Name:"].left, 1200 * 595.276 / 9900, 0.5);
  EXPECT_NEAR(words["Alice"].left - words["Name:"].right, tab, 0.5);
  EXPECT_NEAR(words["Town:"].left, words["Name:"].left, 0.1);
  EXPECT_NEAR(words["Town:"].top - words["Name:"].top, step, 0.5);
  EXPECT_NEAR(words["Perth"].left - words["Town:"].right, tab, 0.5);
}

}  // namespace
