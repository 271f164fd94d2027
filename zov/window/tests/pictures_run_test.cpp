// Scripts run by the real zov, headless: a bitmap printed into the window shows in its
// display list at the twids asked for and in its saved picture; the colour dialog and icon
// answer in what the run prints; image values printed into the window, converted, saved and
// drawn into read as ImageMagick reads the same pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kBlue = 0xFF0000;

// The first window of a process whose class is the interpreter window's.
std::string InterpreterWindow(platform::testing::ControlClient& control) {
  for (const std::string& line : control.Request("windows").lines) {
    std::istringstream fields(line);
    std::string hwnd, parent, window_class;
    std::getline(fields, hwnd, '\t');
    std::getline(fields, parent, '\t');
    std::getline(fields, window_class, '\t');
    if (window_class == "oWindow") return hwnd;
  }
  return "";
}

// Runs the real zov, headless, on a one-line script to its end; what it printed and logged.
struct HeadlessRun {
  std::string out;
  std::string err;
  int status;
};

HeadlessRun RunHeadless(const std::filesystem::path& dir, const std::string& line, const std::string& policy) {
  std::string script = dir / "one.zov";
  std::ofstream(script) << line;
  std::string rules = dir / "policy";
  std::ofstream(rules) << policy;
  platform::testing::TestProcess run(std::string(std::getenv("TARVO_BIN")) + "/zov", {script},
                                     {"TARVO_HEADLESS=1", "TARVO_BOX_POLICY=" + rules});
  HeadlessRun result;
  // The run ends its output with a line end of its own.
  for (std::string l = run.ReadLine(); !l.empty(); l = run.ReadLine()) result.out += l.substr(0, l.find('\r'));
  result.status = run.Wait();
  result.err = run.ErrorText();
  return result;
}

// The real zov, headless, running a script whose statements are given and which then
// waits for the test to have looked before it ends (and its window with it).
class WindowedRun {
 public:
  WindowedRun(const std::filesystem::path& dir, const std::string& statements)
      : go_(dir / "go"), png_(dir / "window.png"), run_(Start(dir, statements)) {
    // The control socket is served once the run has started.
    for (int i = 0; i < 3000; ++i) {
      control_ = std::make_unique<platform::testing::ControlClient>(run_.pid());
      if (control_->connected()) break;
      usleep(10000);
    }
  }

  // The window's display list once it has the number of lines (empty when it never does).
  std::vector<std::string> DisplayList(size_t lines) {
    if (!control_->connected()) return {};
    platform::testing::ControlReply list;
    for (int i = 0; i < 3000; ++i) {
      if (hwnd_.empty()) hwnd_ = InterpreterWindow(*control_);
      if (!hwnd_.empty()) {
        list = control_->Request("displaylist " + hwnd_);
        if (list.lines.size() == lines) return list.lines;
      }
      usleep(10000);
    }
    return {};
  }

  // The window's picture as the test kit saves it, once every item is painted.
  std::string SavePicture() {
    EXPECT_TRUE(control_->Request("idle").ok);
    EXPECT_TRUE(control_->Request("png " + hwnd_ + " " + png_).ok);
    return png_;
  }

  int Finish() {
    std::ofstream(go_) << "go";
    return run_.Wait();
  }

 private:
  static platform::testing::TestProcess Start(const std::filesystem::path& dir, const std::string& statements) {
    std::string script = dir / "pic.zov";
    std::ofstream(script) << "let n = 0 in valof (" << statements << "; while fileattributes \"" << (dir / "go").string()
                          << "\" = -1 do n := 0; res \"\")";
    return platform::testing::TestProcess(std::string(std::getenv("TARVO_BIN")) + "/zov", {script},
                                          {"TARVO_HEADLESS=1"});
  }

  std::string go_;
  std::string png_;
  platform::testing::TestProcess run_;
  std::unique_ptr<platform::testing::ControlClient> control_;
  std::string hwnd_;
};

}  // namespace

TEST(ZovPictures, PrintedBitmapShowsInTheWindow) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zov_pictures_run_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  platform::Bitmap image(40, 20, kWhite);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) image.SetPixel(x, y, kBlue);
  std::string bmp = dir / "pic.bmp";
  ASSERT_TRUE(image.SaveBmp(bmp));
  WindowedRun run(dir, "absco (1200, 1200); bitmap (\"" + bmp + "\", 2400, 0)");
  std::vector<std::string> list = run.DisplayList(2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], "  bitmap 1200 1200 3600 2400 flags=0x0 id=0 file=\"" + bmp + "\"");

  platform::Bitmap picture = platform::Bitmap::Load(run.SavePicture());
  // 1200..3600 x 1200..2400 twids are pixels 96..288 x 96..192; the left half is blue.
  EXPECT_EQ(picture.PixelAt(96, 96), kBlue);
  EXPECT_EQ(picture.PixelAt(191, 191), kBlue);
  EXPECT_EQ(picture.PixelAt(193, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(95, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(150, 192), kWhite);
  EXPECT_EQ(run.Finish(), 0);
  std::filesystem::remove_all(dir);
}

TEST(ZovPictures, ColourDialogAndIconAnswerInTheRunsOutput) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zov_pictures_answers_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string dialog = "choosecolor ((1, 2, 3), ((9, 8, 7), (255, 255, 255)))";
  // Nobody can see the dialog: with no rule it is Cancel, the operand comes back, and the
  // unanswered dialog is written to standard error.
  HeadlessRun cancelled = RunHeadless(dir, dialog, "");
  EXPECT_EQ(cancelled.out, "((1, 2, 3), ((9, 8, 7), (255, 255, 255)))");
  EXPECT_NE(cancelled.err.find("[colour dialog] Color"), std::string::npos) << cancelled.err;
  EXPECT_EQ(cancelled.status, 0);
  // A rule accepts: the colour and the custom colours other than white.
  HeadlessRun accepted = RunHeadless(dir, dialog, "caption Color => ok\n");
  EXPECT_EQ(accepted.out, "((1, 2, 3), ((9, 8, 7)))");
  // icon answers the error name of a file it cannot load.
  HeadlessRun icon = RunHeadless(dir, "icon \"" + (dir / "missing.ico").string() + "\"", "");
  EXPECT_EQ(icon.out, "ERROR_FILE_NOT_FOUND");
  EXPECT_EQ(icon.status, 0);
  std::filesystem::remove_all(dir);
}

namespace {

// What an ImageMagick command writes (standard error too: compare writes its metric there).
std::string Magick(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 48 x 32 picture of four colours: red, green and blue columns with a white corner, each
// edge on JPEG's 8- and 16-pixel blocks so that JPEG keeps the colours close.
platform::Bitmap FourColours() {
  platform::Bitmap b(48, 32, platform::MakeColour(255, 0, 0));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 16; x < 48; ++x) b.SetPixel(x, y, x < 32 ? platform::MakeColour(0, 255, 0) : kBlue);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) b.SetPixel(x, y, kWhite);
  return b;
}

std::filesystem::path RunFolder(const char* name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(ZovPictures, ImagesOfEveryReadableFormatPrintAsTheirPicture) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = RunFolder("zov_pictures_formats_");
  std::string source = dir / "source.bmp";
  ASSERT_TRUE(FourColours().SaveBmp(source));
  for (const char* extension : {"gif", "jpg", "tif", "tga", "ico"})
    ASSERT_EQ(Magick("convert " + source + " " + (dir / "p.").string() + extension), "") << extension;
  std::ofstream(dir / "text.txt") << "not an icon";
  auto file = [&](const char* name) { return "(file \"" + (dir / name).string() + "\")"; };
  // Pictures at 0, 700, 1400 and 2100 twids across (0, 56, 112 and 168 pixels), icons below.
  WindowedRun run(dir, "absco (0, 0); b2gif " + file("p.gif") + "; absco (700, 0); b2jpg " + file("p.jpg") +
                           "; absco (1400, 0); b2tif " + file("p.tif") + "; absco (2100, 0); b2tga " + file("p.tga") +
                           "; absco (0, 600); loadicon (\"" + (dir / "p.ico").string() +
                           "\", 0, 0); absco (600, 600); getexticon (\"pdf\", 1); absco (1200, 600); loadicon (\"" +
                           (dir / "text.txt").string() + "\", 0, 0)");
  std::vector<std::string> list = run.DisplayList(7);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[1], "  image 0 0 600 400 flags=0x4000 id=0 pixels=48x32");
  EXPECT_EQ(list[2], "  image 700 0 1300 400 flags=0x0 id=0 pixels=48x32");
  EXPECT_EQ(list[3], "  image 1400 0 2000 400 flags=0x0 id=0 pixels=48x32");
  EXPECT_EQ(list[4], "  icon 0 600 400 1000 flags=0x0 id=0 pixels=32x32");
  EXPECT_EQ(list[5], "  icon 600 600 800 800 flags=0x0 id=0 pixels=16x16");
  // The text file is no icon file: loadicon answers 0, printed as such.
  EXPECT_EQ(list[6].rfind("  text 1200 600 ", 0), 0u) << list[6];

  std::string png = run.SavePicture();
  struct Case {
    int32_t left;
    const char* fuzz;
  } cases[] = {{0, ""}, {56, "-fuzz 10% "}, {112, ""}};
  for (const Case& c : cases) {
    std::string crop = (dir / ("crop" + std::to_string(c.left) + ".png")).string();
    Magick("convert " + png + " -crop 48x32+" + std::to_string(c.left) + "+0 +repage " + crop);
    EXPECT_EQ(Magick("compare -metric AE " + std::string(c.fuzz) + crop + " " + source + " null:"), "0") << c.left;
  }
  // The TGA drew nothing: its place stays white.
  Magick("convert " + png + " -crop 48x32+168+0 +repage " + (dir / "tga.png").string());
  EXPECT_EQ(Magick("convert " + (dir / "tga.png").string() + " -format %[fx:minima.intensity] info:"), "1");
  EXPECT_EQ(run.Finish(), 0);
  std::filesystem::remove_all(dir);
}

TEST(ZovPictures, ConvertedAndDrawnPicturesReadAsImageMagickReadsThem) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = RunFolder("zov_pictures_converted_");
  std::string d = dir.string() + "/";
  ASSERT_TRUE(FourColours().SaveBmp(d + "source.bmp"));
  ASSERT_EQ(Magick("convert " + d + "source.bmp " + d + "source.jpg"), "");
  ASSERT_EQ(Magick("convert -size 300x100 xc:white -fill black -draw \"rectangle 0,0 9,9\" " + d + "wide.png"), "");
  std::ofstream(d + "cut.png", std::ios::binary) << FileBytes(d + "wide.png").substr(0, 20);
  std::string script =
      "let b = b2bmp (file \"" + d + "source.bmp\") and wide = b2png (file \"" + d + "wide.png\") in "
      "let cut = b2png (file \"" + d + "cut.png\") in "
      "let drawn = valof (select (newbitmap (2400, 1200)); brush (0, 0, 0); absco (0, 0); rect (1200, 600); "
      "res select 0) in valof ("
      "save (\"" + d + "before.bmp\", b); save (\"" + d + "converted.png\", bmp2png b); save (\"" + d + "after.bmp\", b); "
      "save (\"" + d + "from_jpg.bmp\", jpg2bmp (b2jpg (file \"" + d + "source.jpg\"))); "
      "save (\"" + d + "from_png.bmp\", png2bmp wide); "
      "save (\"" + d + "transparent.png\", maketransparent (wide, (255, 255, 255), 0)); "
      "save (\"" + d + "drawn.bmp\", drawn); "
      "save (\"" + d + "white5x3.bmp\", newbitmap (63, 38)); save (\"" + d + "white4x4.bmp\", newbitmap (50, 50)); "
      "res (getdimensions wide, getdimensions (b2png (s2b \"\")), getdimensions cut))";
  std::ofstream(d + "convert.zov") << script;
  platform::testing::TestProcess run(std::string(std::getenv("TARVO_BIN")) + "/zov", {d + "convert.zov"},
                                     {"TARVO_HEADLESS=1"});
  std::string printed = run.ReadLine();
  EXPECT_EQ(run.Wait(), 0) << run.ErrorText();
  EXPECT_EQ(printed.substr(0, printed.find('\r')), "((3750, 1250), (0, 0), (0, 0))");

  // bmp2png leaves the BMP as it was, and the PNG holds the same pixels.
  EXPECT_EQ(FileBytes(d + "after.bmp"), FileBytes(d + "before.bmp"));
  EXPECT_EQ(Magick("compare -metric AE " + d + "converted.png " + d + "before.bmp null:"), "0");
  // ImageMagick names a BMP with the 40-byte header BMP3.
  EXPECT_EQ(Magick("identify -format \"%m %w %h\" " + d + "from_jpg.bmp"), "BMP3 48 32");
  EXPECT_EQ(Magick("identify -format \"%m %w %h\" " + d + "from_png.bmp"), "BMP3 300 100");
  // Exactly the white pixels of the PNG became transparent.
  EXPECT_EQ(Magick("convert " + d + "transparent.png -alpha extract -format \"%[fx:round(w*h*(1-mean))]\" info:"),
            std::to_string(300 * 100 - 10 * 10));
  // Drawn into the bitmap: a 192 x 96 picture whose black pixels are the top-left 96 x 48.
  ASSERT_EQ(Magick("convert -size 192x96 xc:white -fill black -draw \"rectangle 0,0 95,47\" " + d + "expected.bmp"), "");
  EXPECT_EQ(Magick("compare -metric AE " + d + "drawn.bmp " + d + "expected.bmp null:"), "0");
  for (const char* size : {"5x3", "4x4"}) {
    std::string white = d + "white" + size + ".bmp";
    EXPECT_EQ(Magick("identify -format \"%wx%h\" " + white), size);
    EXPECT_EQ(Magick("convert " + white + " -format %[fx:minima.intensity] info:"), "1") << size;
  }
  std::filesystem::remove_all(dir);
}

namespace {

// A drawing on a grid that maps exactly between 96 and 600 dots per inch: a thin-pen
// rectangle, an ellipse, a line, a text and a 24-bit picture, and a short line towards
// (4200, 4200) that makes its bounds 3600 x 3600 twids (a line stops before its end point,
// so the item's rectangle, which leaves out the bounds' last row and column, holds all).
std::string Drawing(const std::string& picture) {
  return "pen (0, 0, 0, 0); brush (255, 0, 0); absco (600, 600); rect (1800, 1200); "
         "brush (0, 0, 255); absco (3000, 600); ellipse (1200, 1200); "
         "absco (600, 2400); line (3600, 0); absco (600, 2800); \"Metafile\"; "
         "absco (3600, 2800); b2bmp (file \"" + picture + "\"); "
         "absco (4150, 4150); line (50, 50)";
}

// The picture of one part of the window, without its white margins.
std::string TrimmedCrop(const std::string& png, const std::string& geometry, const std::string& out) {
  Magick("convert " + png + " -crop " + geometry + " +repage -trim +repage " + out);
  return out;
}

}  // namespace

TEST(ZovMetafiles, RecordedDrawingPlaysAsTheSameDrawingAndConvertsToSvg) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = RunFolder("zov_metafile_record_");
  std::string d = dir.string() + "/";
  ASSERT_TRUE(FourColours().SaveBmp(d + "four.bmp"));
  // Recorded by one run (its window shows the finished metafile, unseen) ...
  std::ofstream(d + "record.zov") << "let dc = emf_create \"" + d + "a.emf\" in (select dc; " + Drawing(d + "four.bmp") +
                                         "; select 0; emf_close dc)";
  platform::testing::TestProcess recording(std::string(std::getenv("TARVO_BIN")) + "/zov", {d + "record.zov"},
                                           {"TARVO_HEADLESS=1"});
  ASSERT_EQ(recording.Wait(), 0) << recording.ErrorText();
  // ... then drawn directly on the left and played on the right, at 96 to 600 dots per inch.
  WindowedRun run(dir, Drawing(d + "four.bmp") + "; absco (5400, 600); abscale (0.16, 0.16); openemf \"" + d + "a.emf\"");
  // One cell: six items drawn directly and the metafile's.
  std::vector<std::string> list = run.DisplayList(8);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[7].rfind("  metafile 5400 600 9000 4200 ", 0), 0u) << list[7];
  std::string png = run.SavePicture();
  std::string direct = TrimmedCrop(png, "420x400+0+0", d + "direct.png");
  std::string played = TrimmedCrop(png, "380x400+420+0", d + "played.png");
  EXPECT_EQ(Magick("identify -format %wx%h " + played), "288x288");
  EXPECT_EQ(Magick("compare -metric AE " + direct + " " + played + " null:"), "0");
  EXPECT_EQ(run.Finish(), 0);

  // Another reader of the format finds every drawing in the file.
  EXPECT_EQ(Magick("emf2svg-conv -i " + d + "a.emf -o " + d + "a.svg"), "");
  std::string svg = FileBytes(d + "a.svg");
  for (const char* part : {"<rect ", "<ellipse ", "<path d=\"M 300.0000,1200.0000 L 2100.0000,1200.0000", "Metafile"})
    EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
  std::filesystem::remove_all(dir);
}

TEST(ZovMetafiles, TurnedMetafileTurnsItsPictureAndFourTurnsComeBack) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = RunFolder("zov_metafile_turn_");
  std::string d = dir.string() + "/";
  ASSERT_TRUE(FourColours().SaveBmp(d + "four.bmp"));
  std::ofstream(d + "record.zov") << "let dc = emf_create \"" + d + "pic.emf\" in (select dc; absco (0, 0); b2bmp (file \"" +
                                         d + "four.bmp\"); select 0; emf_close dc)";
  platform::testing::TestProcess recording(std::string(std::getenv("TARVO_BIN")) + "/zov", {d + "record.zov"},
                                           {"TARVO_HEADLESS=1"});
  ASSERT_EQ(recording.Wait(), 0) << recording.ErrorText();
  // Played a pixel a device unit: the picture 300 x 200 at (20, 20), turned once at
  // (320, 20), turned four times at (20, 240); each item's rectangle leaves out the last
  // row and column of its bounds.
  const std::string pic = "(openemf \"" + d + "pic.emf\")";
  WindowedRun run(dir, "absco (250, 250); " + pic + "; absco (4000, 250); rotateemf90 " + pic +
                           "; absco (250, 3000); rotateemf90 (rotateemf90 (rotateemf90 (rotateemf90 " + pic + ")))");
  std::vector<std::string> list = run.DisplayList(4);
  ASSERT_EQ(list.size(), 4u);
  platform::Bitmap window = platform::Bitmap::Load(run.SavePicture());
  // The picture's right (blue) edge is at the top, its white corner at the bottom left.
  struct Probe {
    int32_t x, y;
    platform::Colour want;
  } probes[] = {{330, 30, kBlue}, {510, 30, kBlue}, {420, 170, platform::MakeColour(0, 255, 0)},
                {330, 300, kWhite}, {380, 300, platform::MakeColour(255, 0, 0)}, {510, 300, platform::MakeColour(255, 0, 0)}};
  for (const Probe& p : probes) EXPECT_EQ(window.PixelAt(p.x, p.y), p.want) << p.x << "," << p.y;
  std::string png = d + "window.png";
  ASSERT_TRUE(window.SavePng(png));
  Magick("convert " + png + " -crop 300x200+20+20 +repage " + d + "original.png");
  Magick("convert " + png + " -crop 300x200+20+240 +repage " + d + "four.png");
  EXPECT_EQ(Magick("compare -metric AE " + d + "original.png " + d + "four.png null:"), "0");
  EXPECT_EQ(run.Finish(), 0);
  std::filesystem::remove_all(dir);
}
