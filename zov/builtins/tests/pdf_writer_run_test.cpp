// savepdf in scripts run by the zov program, headless: the PDF files it writes are read back
// with poppler's tools (page sizes, text and where it lies, fonts, rendered pixels) and
// qpdf's uncompressed form of the page content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;

// Tests run a zov script in a sandbox, let savepdf write out.pdf there and then ask outside
// programs what the file holds. SavePdf runs the script and checks its exit code; Tool starts a
// program in the same folder, and the helpers built on it turn its output into fields, text, word
// positions or pixels to compare. They read out.pdf from disk, so the save has to come first.
// Scripts place items in twids from the top left, which the two A4 factors turn into points.
constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kBlack = 0x000000;
// Red is in the lowest byte and blue in the highest, so a script's brush (0, 0, 255) is compared
// with 0xFF0000.
constexpr platform::Colour kRed = 0x0000FF;
constexpr platform::Colour kBlue = 0xFF0000;

// A4 points per twid across and down.
constexpr double kA4PointsAcross = 595.276 / 9900;
// The factors differ a little because 9900 by 14025 twids fill an exact A4 sheet. Both are close
// to 72 / 1200: 6000 twids across are 360.8 points, and 6000 down are 360.2.
constexpr double kA4PointsDown = 841.89 / 14025;

// Runs the statements in a window, then savepdf into out.pdf; answers what savepdf returned.
int SavePdf(const ZovSandbox& sandbox, const std::string& statements,
            const std::vector<std::pair<std::string, std::string>>& environment = {}, std::string* err = nullptr) {
  // The statements are joined on as they are, so a non-empty text must end with its own semicolon.
  // savepdf's result is printed in a named tuple, such as (saved, 0), to be found among other
  // output.
  ZovRun run = sandbox.RunText("valof (" + statements + "res (\"saved\", savepdf (\"out.pdf\", 100)))", environment);
  EXPECT_EQ(run.exitCode, 0) << statements << "\n" << run.err << sandbox.ErrorLog();
  // Handed over before the result is looked for, so the caller has the error text even when no
  // result was printed.
  if (err) *err = run.err;
  std::smatch saved;
  // Only digits match, so the -1 below cannot be mistaken for something savepdf returned.
  if (!std::regex_search(run.out, saved, std::regex(R"(\(saved, (\d+)\))"))) {
    ADD_FAILURE() << "no result in: " << run.out;
    return -1;
  }
  return std::stoi(saved[1]);
}

// Relative names such as out.pdf are found in the sandbox's folder. A failing tool is recorded as
// a test failure, but its output is still returned and the caller goes on.
std::string Tool(const ZovSandbox& sandbox, const std::string& program, const std::vector<std::string>& arguments) {
  ZovRun run = sandbox.Run(arguments, {}, "/usr/bin/" + program);
  EXPECT_EQ(run.exitCode, 0) << program << "\n" << run.err;
  return run.out;
}

// The value after "NAME:" in pdfinfo's report.
std::string InfoField(const ZovSandbox& sandbox, const std::string& name) {
  std::istringstream lines(Tool(sandbox, "pdfinfo", {"out.pdf"}));
  for (std::string line; std::getline(lines, line);) {
    // The name must stand at the start of the line, and the colon keeps it from matching a longer
    // field name that begins the same way.
    if (line.rfind(name + ":", 0) != 0) continue;
    return line.substr(line.find_first_not_of(' ', name.size() + 1));
  }
  return "";
}

// Pages count from 1. Giving the same number as first and last page limits the text to that page,
// and the dash sends it to standard output.
std::string PageText(const ZovSandbox& sandbox, int page) {
  std::string n = std::to_string(page);
  return Tool(sandbox, "pdftotext", {"-f", n, "-l", n, "out.pdf", "-"});
}

// The page content and objects as qpdf writes them uncompressed.
std::string Uncompressed(const ZovSandbox& sandbox) {
  // With object streams off, every object stands in the output as plain text, so links and text
  // operators can be searched for directly.
  return Tool(sandbox, "qpdf", {"--qdf", "--object-streams=disable", "out.pdf", "-"});
}

// The first page rendered at 72 dpi, one pixel per point.
platform::Bitmap Rendered(const ZovSandbox& sandbox) {
  // -singlefile leaves the page number out of the name, which makes the result page.png.
  Tool(sandbox, "pdftoppm", {"-r", "72", "-png", "-f", "1", "-singlefile", "out.pdf", "page"});
  return platform::Bitmap::Load(sandbox.folder() + "/page.png");
}

// Fits an upright A4 page only. Fractions are cut off: (1800, 1800) gives 108.2 and 108.05, so
// pixel (108, 108).
platform::Colour PixelAtTwids(const platform::Bitmap& page, int x, int y) {
  return page.PixelAt(static_cast<int>(x * kA4PointsAcross), static_cast<int>(y * kA4PointsDown));
}

// xMin and xMax of a word in pdftotext's bounding-box report.
std::pair<double, double> WordSpan(const ZovSandbox& sandbox, const std::string& word) {
  std::string html = Tool(sandbox, "pdftotext", {"-bbox", "out.pdf", "-"});
  std::smatch m;
  // The word must fill its whole element, and the first such element in the document is taken.
  std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">" + word + "</word>");
  if (!std::regex_search(html, m, pattern)) {
    ADD_FAILURE() << word << " not in\n" << html;
    return {0, 0};
  }
  return {std::stod(m[1]), std::stod(m[2])};
}

// Width comes first in page's operand. The window's own size and its turned form come out as exact
// A4, though 9900 twids are only 594 points at 72 to 1200; 12000 twids are 10 inches, so 720
// points.
TEST(PdfWriterRun, PagesTakeTheWindowsPageSize) {
  struct Case {
    const char* statements;
    const char* size;
  } cases[] = {
      {"", "595.276 x 841.89 pts (A4)"},
      {"page (14025, 9900); ", "841.89 x 595.276 pts (A4)"},
      {"page (12000, 12000); ", "720 x 720 pts"},
  };
  for (const Case& c : cases) {
    // A sandbox for each case, so that a save that wrote nothing cannot be hidden by the previous
    // case's out.pdf.
    ZovSandbox sandbox;
    EXPECT_EQ(SavePdf(sandbox, c.statements), 0) << c.statements;
    EXPECT_EQ(InfoField(sandbox, "Page size"), c.size) << c.statements;
    EXPECT_EQ(InfoField(sandbox, "Pages"), "1") << c.statements;
    EXPECT_EQ(InfoField(sandbox, "Author"), "Quillan Computer");
    EXPECT_EQ(InfoField(sandbox, "Title"), "out.pdf");
  }
}

TEST(PdfWriterRun, PageSizeIsKeptAndTakenOnlyAsTwoIntegers) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("valof (page (14025, 9900); res (\"page\", getpage ()))");
  EXPECT_NE(run.out.find("(page, (14025, 9900))"), std::string::npos) << run.out << run.err;
  // A string in the pair, a single number and a triple are all refused with the same message.
  for (const char* script : {"page (1, \"2\")", "page 1", "page (1, 2, 3)"})
    ExpectRunTimeError(script, "page requires 2-tuple of refs");
  ExpectRunTimeError("savepdf (\"out.pdf\")", "savepdf requires a 2-tuple");
}

TEST(PdfWriterRun, TextReadsAsTheWindowShowsIt) {
  ZovSandbox sandbox;
  // The item at 0, 0 must stay out of the PDF, and && must come out as one ampersand. url holds
  // for the items after it until url "" ends it.
  ASSERT_EQ(SavePdf(sandbox,
                    "absco (0, 0); \"Hidden\"; "
                    "absco (1200, 1200); \"Total && tax\"; "
                    "justify (2, 8); absco (6000, 2400); \"1,234.50\"; absco (6000, 2700); \"7.00\"; justify (1, 8); "
                    "url \"https://example.test/pay\"; absco (1200, 3600); \"Pay here\"; url \"\"; "),
            0);
  std::string text = PageText(sandbox, 1);
  EXPECT_NE(text.find("Total & tax"), std::string::npos) << text;
  EXPECT_NE(text.find("Pay here"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
  // Right-aligned amounts end at their item's right edge, one under the other.
  EXPECT_NEAR(WordSpan(sandbox, "1,234.50").second, 6000 * kA4PointsAcross, 1.0);
  // The two amounts differ in width, so ending together at 360.8 points shows that the right edge
  // was used for placing them, not the left.
  EXPECT_NEAR(WordSpan(sandbox, "7.00").second, 6000 * kA4PointsAcross, 1.0);
  // The link's target is no part of the page text, so it is looked for among the objects.
  EXPECT_NE(Uncompressed(sandbox).find("/URI (https://example.test/pay)"), std::string::npos);
}

TEST(PdfWriterRun, TextWiderThanItsMeasuredWidthIsSqueezedIntoIt) {
  ZovSandbox sandbox;
  // A narrow character width on the screen: the page's own font is far wider.
  ZovRun run = sandbox.RunText(
      "valof (font (\"Courier New\", 10, 40); absco (1200, 1200); \"MMMMMMMMMMMMMMMMMMMM\"; "
      "res (\"saved\", savepdf (\"out.pdf\", 100), curX ()))");
  std::smatch saved;
  // The pattern holds savepdf's 0 as well, so a failed save stops the test here; the number after
  // it is where the text ended in the window.
  ASSERT_TRUE(std::regex_search(run.out, saved, std::regex(R"(\(saved, 0, (\d+)\))"))) << run.out << run.err;
  // Twids from the start at 1200 become points: an end at 2400 would give 72.
  double measured = (std::stoi(saved[1]) - 1200) * 72.0 / 1200;
  auto [left, right] = WordSpan(sandbox, "MMMMMMMMMMMMMMMMMMMM");
  EXPECT_LE(right - left, measured + 0.5);
  // The lower bound catches text squeezed too far or cut short, which the upper bound alone would
  // let pass.
  EXPECT_GT(right - left, measured * 0.9);
}

TEST(PdfWriterRun, FontsAreThePinnedFacesLinkedIntoAFreshWindowsFolder) {
  ZovSandbox sandbox;
  ASSERT_EQ(SavePdf(sandbox, "font (\"Arial\", 10); absco (1200, 1200); \"sans\"; "
                             "font (\"Courier New\", 10); absco (1200, 2400); \"mono\"; "),
            0);
  std::map<std::string, std::string> embedded;
  std::istringstream lines(Tool(sandbox, "pdffonts", {"out.pdf"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    // pdffonts' heading lines land in the map too, which does no harm since fonts are looked up by
    // name. The fourth field is the embedding mark as long as the type is a single word.
    std::string name, type, encoding, emb;
    fields >> name >> type >> encoding >> emb;
    embedded[name] = emb;
  }
  // A font missing from the report would read as an empty string here, so this also checks that
  // the font is used.
  EXPECT_EQ(embedded["LiberationSans"], "no");
  EXPECT_EQ(embedded["LiberationMono"], "no");
  fs::path fonts = fs::path(sandbox.folder()) / "data/tarvo/c/Windows/Fonts";
  // Only the target's file name is compared, so the fonts may be installed in any folder.
  EXPECT_EQ(fs::read_symlink(fonts / "Arial.ttf").filename(), "LiberationSans-Regular.ttf");
  EXPECT_EQ(fs::read_symlink(fonts / "LUCON.ttf").filename(), "DejaVuSansMono.ttf");
  EXPECT_EQ(fs::read_symlink(fonts / "ARIALNB.ttf").filename(), "LiberationSansNarrow-Bold.ttf");
}

TEST(PdfWriterRun, WithoutTheDefaultFontTheLibrarysErrorIsShownAndNoFileIsLeft) {
  ZovSandbox sandbox;
  // windir is pointed at a Fonts folder that exists but is empty, so the default font cannot be
  // found.
  fs::create_directories(sandbox.folder() + "/windows/Fonts");
  std::string err;
  // savepdf reports the failure by returning 1; the script itself still ends with exit code 0,
  // which SavePdf checks.
  EXPECT_EQ(SavePdf(sandbox, "absco (1200, 1200); \"text\"; ", {{"windir", sandbox.folder() + "/windows"}}, &err), 1);
  EXPECT_NE(err.find("HPDF Error"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: error_no=104F, detail_no=0"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(sandbox.folder() + "/out.pdf"));
  // A folder named by windir is not filled with font links, unlike the sandbox's own Windows
  // folder.
  EXPECT_TRUE(fs::is_empty(sandbox.folder() + "/windows/Fonts"));
}

TEST(PdfWriterRun, RotatedTextHasTheTextMatrixOfItsAngle) {
  ZovSandbox sandbox;
  // 450 is 45 degrees in tenths, whose sine and cosine are both 0.7071. The matrix reads cosine,
  // sine, minus sine, cosine, then the position, which turns the text anticlockwise.
  ASSERT_EQ(SavePdf(sandbox, "fontangle 450; absco (3000, 6000); \"slanted\"; "), 0);
  EXPECT_TRUE(std::regex_search(Uncompressed(sandbox),
                                std::regex(R"(0\.7071\d* 0\.7071\d* -0\.7071\d* 0\.7071\d* [0-9.]+ [0-9.]+ Tm)")));
}

TEST(PdfWriterRun, ShapesDrawAsTheWindowShowsThem) {
  ZovSandbox sandbox;
  // Pens and brushes hold until the next one is set, so the pen is set again before roundrect to
  // end the null pen. A width of 20 twids is about 1.2 points.
  ASSERT_EQ(SavePdf(sandbox,
                    "pen (0, 0, 0, 20); brush (0, 0, 255); absco (1200, 1200); rect (1200, 1200); "
                    "pen (0, 0, 0, 20, 5); brush (255, 0, 0); absco (3600, 1200); rect (1200, 1200); "
                    "pen (0, 0, 0, 20); absco (6000, 1200); roundrect (1200, 1200); "
                    "brush (0, 0, 255); absco (1200, 3600); ellipse (1200, 1200); "
                    "brush (); polygon ((3600, 3600), (4800, 3600), (4800, 4800), (3600, 4800)); "
                    "pen (255, 0, 0, 100); absco (6000, 4200); line (1200, 0); "),
            0);
  platform::Bitmap page = Rendered(sandbox);
  ASSERT_FALSE(page.IsEmpty());
  // The probes for fills sit at the middle of each shape, away from smoothed edges, because
  // colours are compared exactly. The one at y 1210 falls in pixel row 72, the same row as the top
  // side at 1200.
  struct Probe {
    const char* what;
    int x, y;
    platform::Colour colour;
  } probes[] = {
      {"filled rectangle", 1800, 1800, kBlue},
      {"rectangle with the null pen", 4200, 1800, kWhite},
      {"round rectangle, never filled", 6600, 1800, kWhite},
      {"round rectangle's top side", 6600, 1210, kBlack},
      {"filled ellipse", 1800, 4200, kBlue},
      {"polygon, filled even with a hollow brush", 4200, 4200, kBlack},
      {"line", 6600, 4200, kRed},
  };
  for (const Probe& p : probes) EXPECT_EQ(PixelAtTwids(page, p.x, p.y), p.colour) << p.what;
}

// Pages follow each other every 14025 twids: 15225 is 1200 down the second page, and 29250 is 1200
// down the third.
TEST(PdfWriterRun, EachPageOfTheWindowIsAPageOfItsOwn) {
  struct Case {
    const char* statements;
    const char* pages;
    std::vector<std::string> texts;  // what each page reads
  } cases[] = {
      {"absco (1200, 1200); \"first page\"; absco (1200, 15225); \"second page\"; ", "2",
       {"first page", "second page"}},
      // A page without items between pages with items stays an empty page.
      {"absco (1200, 1200); \"first page\"; absco (1200, 29250); \"third page\"; ", "3",
       {"first page", "", "third page"}},
  };
  for (const Case& c : cases) {
    ZovSandbox sandbox;
    ASSERT_EQ(SavePdf(sandbox, c.statements), 0);
    EXPECT_EQ(InfoField(sandbox, "Pages"), c.pages) << c.statements;
    for (size_t page = 0; page < c.texts.size(); ++page) {
      std::string text = PageText(sandbox, static_cast<int>(page + 1));
      // Trailing line ends and form feeds go. On an empty page nothing else is found, npos + 1
      // wraps to 0 and the whole text is erased.
      text.erase(text.find_last_not_of("\n\f ") + 1);
      EXPECT_EQ(text, c.texts[page]) << c.statements << " page " << page + 1;
    }
  }
}

TEST(PdfWriterRun, PixelImagesAndBitmapsAppearWithoutTemporaryFiles) {
  ZovSandbox sandbox;
  const std::string folder = sandbox.folder();
  ASSERT_TRUE(platform::Bitmap(40, 20, kBlue).SavePng(folder + "/picture.png"));
  // A bitmap item is drawn from the PNG beside its BMP.
  ASSERT_TRUE(platform::Bitmap(40, 20, kBlack).SaveBmp(folder + "/logo.bmp"));
  // The BMP is black and the PNG beside it red, so the colour on the page tells which of them was
  // drawn.
  ASSERT_TRUE(platform::Bitmap(40, 20, kRed).SavePng(folder + "/logo.png"));
  // The height of 0 leaves it to the picture's proportions: 2400 wide at 40 to 20 makes 1200.
  ASSERT_EQ(SavePdf(sandbox, "absco (1200, 1200); b2png (file \"" + folder + "/picture.png\"); "
                             "absco (6000, 1200); bitmap (\"" + folder + "/logo.bmp\", 2400, 0); "),
            0);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(entry.path().filename());
  // Has to come before the page is rendered, since that puts page.png in the same folder. Folders
  // made by the run are left out of the set.
  EXPECT_EQ(files, (std::set<std::string>{"logo.bmp", "logo.png", "out.pdf", "picture.png", "script.zov"}));

  platform::Bitmap page = Rendered(sandbox);
  ASSERT_FALSE(page.IsEmpty());
  // 40 x 20 pixels at 96 dpi are 500 x 250 twids; the bitmap is 2400 x 1200.
  EXPECT_EQ(PixelAtTwids(page, 1450, 1325), kBlue);
  // The middle of the bitmap: 6000 + 1200 across and 1200 + 600 down.
  EXPECT_EQ(PixelAtTwids(page, 7200, 1800), kRed);
}

}  // namespace
