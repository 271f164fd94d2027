// The symbol face as a cairo user font: each glyph a filled polygon in the em square, with
// the baseline at 0.9 em from the top.
#include "platform/gdi/symbol_face.h"

#include <cctype>

#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

constexpr double kAscent = 0.9;
constexpr double kDescent = 0.1;

struct GlyphPoint {
  double x, y;  // em units, y down from the cell's top
};

struct SymbolGlyph {
  unsigned long character;
  GlyphPoint points[3];
};

constexpr SymbolGlyph kGlyphs[] = {
    {'8', {{0.35, 0.25}, {0.65, 0.5}, {0.35, 0.75}}},  // right arrow
    {'t', {{0.2, 0.65}, {0.5, 0.3}, {0.8, 0.65}}},     // up triangle
    {'u', {{0.2, 0.35}, {0.8, 0.35}, {0.5, 0.7}}},     // down triangle
};

cairo_status_t InitFace(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
  extents->ascent = kAscent;
  extents->descent = kDescent;
  extents->height = kAscent + kDescent;
  extents->max_x_advance = 1.0;
  extents->max_y_advance = 0.0;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t RenderGlyph(cairo_scaled_font_t*, unsigned long glyph, cairo_t* cr, cairo_text_extents_t* extents) {
  extents->x_advance = 1.0;
  for (const SymbolGlyph& shape : kGlyphs) {
    if (shape.character != glyph) continue;
    cairo_move_to(cr, shape.points[0].x, shape.points[0].y - kAscent);
    for (const GlyphPoint& p : shape.points) cairo_line_to(cr, p.x, p.y - kAscent);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool IsSymbolFace(std::string_view family) {
  std::string_view name = kSymbolFaceName;
  if (family.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(family[i])) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

cairo_font_face_t* SymbolFace() {
  static cairo_font_face_t* const face = [] {
    cairo_font_face_t* made = cairo_user_font_face_create();
    cairo_user_font_face_set_init_func(made, InitFace);
    cairo_user_font_face_set_render_glyph_func(made, RenderGlyph);
    return made;
  }();
  return cairo_font_face_reference(face);
}

}  // namespace platform
