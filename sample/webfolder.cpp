// The web folder's pictures are drawn with cairo from fixed shapes and formulas, so every
// run of makesample writes the same bytes with the same libraries.
#include "sample/webfolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/graphics_library.h"

namespace {

// Makes a folder and puts two PNG pictures, a style sheet and a BMP picture in it, one after the
// other, and returns a text at the first step that fails. The PNG pictures share one helper, which
// owns the bitmap, lends a cairo context to the drawing function passed in and saves the result.
// The BMP picture is computed pixel by pixel instead.
constexpr double kPi = 3.14159265358979323846;

const char kStyleSheet[] =
    "/* Harbour Joinery Pty Ltd: the company's web pages. */\n"
    "body { margin: 0; font-family: Arial, sans-serif; color: #1d2b3a; background: #f7f3ec; }\n"
    "header { display: flex; align-items: center; padding: 12px 24px; background: #1d2b3a; }\n"
    "header img { height: 64px; }\n"
    "nav a { margin-left: 18px; color: #f7f3ec; text-decoration: none; }\n"
    "h1, h2 { font-family: Georgia, serif; color: #7a4b24; }\n"
    "table.products { border-collapse: collapse; width: 100%; }\n"
    "table.products th, table.products td { border-bottom: 1px solid #d8cbb5; padding: 6px 8px; }\n"
    "table.products td.price { text-align: right; }\n"
    "footer { padding: 12px 24px; font-size: 12px; color: #5b6670; }\n";

// Navy plank shapes over a timber-coloured wave: the company's mark.
void DrawLogo(cairo_t* cr, double width, double height) {
  cairo_set_source_rgb(cr, 0.97, 0.95, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.11, 0.17, 0.23);
  // Each plank starts 6 lower and is 12 shorter than the one before, so all stay centred on the
  // same height: at height 80 they run from 10 to 70, 16 to 64, 22 to 58 and 28 to 52.
  for (int plank = 0; plank < 4; ++plank) {
    cairo_rectangle(cr, 12 + plank * 14, 10 + plank * 6, 10, height - 20 - plank * 12);
  }
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.48, 0.29, 0.14);
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, 76, height * 0.62);
  for (double x = 76; x <= width - 12; x += 4) cairo_line_to(cr, x, height * 0.62 + 9 * std::sin((x - 76) / 14.0));
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  cairo_arc(cr, width - 40, height * 0.3, 14, 0, 2 * kPi);
  cairo_stroke(cr);
}

// A shop window under its awning.
void DrawShopFront(cairo_t* cr, double width, double height) {
  cairo_set_source_rgb(cr, 0.78, 0.86, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.55, 0.36, 0.2);
  cairo_rectangle(cr, 20, 40, width - 40, height - 50);
  cairo_fill(cr);
  for (int stripe = 0; stripe < 8; ++stripe) {
    cairo_set_source_rgb(cr, stripe % 2 ? 0.95 : 0.11, stripe % 2 ? 0.95 : 0.17, stripe % 2 ? 0.92 : 0.23);
    const double w = (width - 40) / 8;
    // Drawn after the wall, so the awning, from 20 down to 46, covers the wall's top edge at 40.
    cairo_rectangle(cr, 20 + stripe * w, 20, w, 26);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.86, 0.93, 0.97);
  cairo_rectangle(cr, 40, 70, width * 0.45, height - 110);
  // Its lower edge, 70 + height - 80, is the wall's own at height - 10, so this pane reaches the
  // ground like a door.
  cairo_rectangle(cr, width * 0.62, 70, width * 0.25, height - 80);
  cairo_fill(cr);
}

// Timber grain: rings around an off-centre heart, bent by a slow wave.
void DrawWorkshop(platform::Bitmap& bitmap) {
  // The width serves for both directions, so the bitmap must be square.
  const int32_t size = bitmap.width();
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const double dx = x - size * 0.3 + 12 * std::sin(y / 37.0);
      // The heart lies below the picture, and the factor 0.25 stretches the rings to four times
      // their width, which gives long upright grain.
      const double dy = (y - size * 1.4) * 0.25;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 3.5);
      // Shade stays between 0.75 and 1, so the largest channel value is 196 and none overflows a
      // byte.
      const double shade = 0.75 + 0.25 * ring;
      bitmap.SetPixel(x, y, platform::MakeColour(static_cast<uint32_t>(196 * shade), static_cast<uint32_t>(142 * shade),
                                                 static_cast<uint32_t>(92 * shade)));
    }
  }
}

bool DrawPng(const std::string& path, int32_t width, int32_t height, void (*draw)(cairo_t*, double, double)) {
  platform::Bitmap bitmap(width, height);
  cairo_t* cr = cairo_create(bitmap.surface());
  draw(cr, width, height);
  cairo_destroy(cr);
  // Cairo may hold drawing back; the flush completes it before the pixels are saved.
  cairo_surface_flush(bitmap.surface());
  return bitmap.SavePng(path);
}

}  // namespace

std::string WriteWebFolder(const std::string& companyFolder) {
  const std::string web = companyFolder + "/HJ01";
  // Only the last folder level is made, so companyFolder must exist. A folder left by an earlier
  // run is accepted.
  if (mkdir(web.c_str(), 0755) != 0 && errno != EEXIST) return "cannot make " + web + ": " + std::strerror(errno);
  if (!DrawPng(web + "/logo.png", 240, 80, DrawLogo)) return "cannot write " + web + "/logo.png";
  if (!DrawPng(web + "/shop front.png", 320, 200, DrawShopFront)) return "cannot write " + web + "/shop front.png";
  if (!(std::ofstream(web + "/style.css", std::ios::binary) << kStyleSheet)) return "cannot write " + web + "/style.css";
  platform::Bitmap workshop(592, 592);
  DrawWorkshop(workshop);
  if (!workshop.SaveBmp(web + "/workshop.bmp")) return "cannot write " + web + "/workshop.bmp";
  return "";
}
