// The symbol face "Marlett": no font file of it is installed, so its glyphs are drawn here
// as shapes in a face of our own. It holds the glyphs the suite uses: '8' a right arrow (the
// submenu mark), 't' and 'u' triangles pointing up and down; any other character is blank.
// Every glyph is one em wide, and the cell is one em high.
#pragma once
#include <cairo.h>

#include <string_view>

namespace platform {

constexpr char kSymbolFaceName[] = "Marlett";

// Whether a face name (suffixes removed) names the symbol face, in any case.
bool IsSymbolFace(std::string_view family);
// A new reference to the face.
cairo_font_face_t* SymbolFace();

}  // namespace platform
