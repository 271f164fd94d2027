// File icons by kind: a white page with a folded corner, grey lines of text, and a band in
// the colour of the kind across its lower part.
#include "platform/gdi/shell_icons.h"

#include <string>

#include "platform/base/cp1252.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// Ties the band colour to the extensions that get it; a new kind of file needs only a new row in
// the table.
struct FileKind {
  Colour band;
  const char* extensions;  // blank-separated, lower case
};

const FileKind kKinds[] = {
    {MakeColour(128, 128, 128), "txt log ini cfg"},
    {MakeColour(204, 32, 32), "pdf"},
    {MakeColour(40, 90, 190), "doc docx rtf odt wri"},
    {MakeColour(30, 140, 60), "xls xlsx csv ods"},
    {MakeColour(140, 60, 170), "bmp png jpg jpeg gif tif tiff ico emf wmf pcx tga pgm"},
    {MakeColour(170, 110, 40), "zip 7z rar gz tar cab"},
    {MakeColour(60, 70, 90), "exe com bat cmd msi dll"},
    {MakeColour(0, 140, 150), "htm html url xml"},
    {MakeColour(230, 150, 0), "zov qfm etr tuple"},
};

// Blanks are put round both the list and the extension so that only whole words match: "doc" is
// not found inside "docx". An empty extension matches nothing and so gets the plain page.
bool Listed(const char* list, const std::string& extension) {
  std::string words = std::string(" ") + list + " ";
  return !extension.empty() && words.find(" " + extension + " ") != std::string::npos;
}

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0); }

}  // namespace

Bitmap ShellFileIcon(std::string_view extension, int32_t size) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string lower(extension);
  // The lists are in lower case, so "PDF" must be folded to "pdf" before the search.
  for (char& c : lower) c = static_cast<char>(Cp1252Lower(static_cast<uint8_t>(c)));
  const FileKind* kind = nullptr;
  for (const FileKind& k : kKinds)
    if (Listed(k.extensions, lower)) kind = &k;

  Bitmap icon(size, size, 0, true);
  // An empty bitmap goes back to the caller before cairo touches its surface.
  if (icon.IsEmpty()) return icon;
  cairo_t* cr = cairo_create(icon.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // From here on the drawing is in units of a 32 x 32 grid; at size 16 each unit is half a pixel.
  cairo_scale(cr, size / 32.0, size / 32.0);
  // The page, its corner folded down.
  cairo_move_to(cr, 6.5, 2.5);
  cairo_line_to(cr, 19.5, 2.5);
  cairo_line_to(cr, 25.5, 8.5);
  cairo_line_to(cr, 25.5, 29.5);
  cairo_line_to(cr, 6.5, 29.5);
  cairo_close_path(cr);
  SetColour(cr, 0xFFFFFF);
  // The path is kept so that the stroke below can outline the same page.
  cairo_fill_preserve(cr);
  SetColour(cr, MakeColour(96, 96, 96));
  // At size 32 a one-unit line centred on 6.5 covers exactly the pixels from 6 to 7, which is why
  // the outline's coordinates end in .5.
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, 19.5, 2.5);
  cairo_line_to(cr, 19.5, 8.5);
  cairo_line_to(cr, 25.5, 8.5);
  cairo_stroke(cr);
  // Lines of text, then the kind's band.
  SetColour(cr, MakeColour(176, 176, 176));
  for (double y : {11.0, 14.0, 17.0}) cairo_rectangle(cr, 9, y, 13, 1.5);
  cairo_fill(cr);
  if (kind) {
    SetColour(cr, kind->band);
    // The band spans x 7 to 25, just inside the outline's strokes.
    cairo_rectangle(cr, 7, 20, 18, 7);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(icon.surface());
  return icon;
}

}  // namespace platform
