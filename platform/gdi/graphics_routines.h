// The routines of cairo, fontconfig and FreeType that the drawing layer calls, as a table
// filled when the first of them is needed (graphics_library.cpp). Code that draws includes
// graphics_library.h, which sends the libraries' own names through this table.
#pragma once
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi/library_table.h"

// Each routine, under the library that holds it.
#define TARVO_CAIRO_ROUTINES(ROUTINE) \
  ROUTINE(cairo_arc) \
  ROUTINE(cairo_arc_negative) \
  ROUTINE(cairo_clip) \
  ROUTINE(cairo_close_path) \
  ROUTINE(cairo_create) \
  ROUTINE(cairo_destroy) \
  ROUTINE(cairo_fill) \
  ROUTINE(cairo_fill_extents) \
  ROUTINE(cairo_fill_preserve) \
  ROUTINE(cairo_font_face_destroy) \
  ROUTINE(cairo_font_face_reference) \
  ROUTINE(cairo_font_face_status) \
  ROUTINE(cairo_font_options_create) \
  ROUTINE(cairo_font_options_destroy) \
  ROUTINE(cairo_font_options_set_antialias) \
  ROUTINE(cairo_font_options_set_hint_metrics) \
  ROUTINE(cairo_font_options_set_hint_style) \
  ROUTINE(cairo_format_stride_for_width) \
  ROUTINE(cairo_ft_font_face_create_for_pattern) \
  ROUTINE(cairo_ft_scaled_font_lock_face) \
  ROUTINE(cairo_ft_scaled_font_unlock_face) \
  ROUTINE(cairo_get_source) \
  ROUTINE(cairo_identity_matrix) \
  ROUTINE(cairo_image_surface_create) \
  ROUTINE(cairo_image_surface_create_for_data) \
  ROUTINE(cairo_image_surface_get_data) \
  ROUTINE(cairo_image_surface_get_format) \
  ROUTINE(cairo_image_surface_get_height) \
  ROUTINE(cairo_image_surface_get_stride) \
  ROUTINE(cairo_image_surface_get_width) \
  ROUTINE(cairo_line_to) \
  ROUTINE(cairo_matrix_init) \
  ROUTINE(cairo_matrix_init_identity) \
  ROUTINE(cairo_matrix_init_scale) \
  ROUTINE(cairo_move_to) \
  ROUTINE(cairo_new_path) \
  ROUTINE(cairo_new_sub_path) \
  ROUTINE(cairo_paint) \
  ROUTINE(cairo_pdf_surface_create_for_stream) \
  ROUTINE(cairo_pdf_surface_set_metadata) \
  ROUTINE(cairo_pdf_surface_set_size) \
  ROUTINE(cairo_pattern_add_color_stop_rgb) \
  ROUTINE(cairo_pattern_create_for_surface) \
  ROUTINE(cairo_pattern_create_linear) \
  ROUTINE(cairo_pattern_destroy) \
  ROUTINE(cairo_pattern_set_extend) \
  ROUTINE(cairo_pattern_set_filter) \
  ROUTINE(cairo_rectangle) \
  ROUTINE(cairo_region_contains_point) \
  ROUTINE(cairo_region_copy) \
  ROUTINE(cairo_region_create_rectangle) \
  ROUTINE(cairo_region_destroy) \
  ROUTINE(cairo_region_get_extents) \
  ROUTINE(cairo_region_get_rectangle) \
  ROUTINE(cairo_region_intersect_rectangle) \
  ROUTINE(cairo_region_num_rectangles) \
  ROUTINE(cairo_region_subtract_rectangle) \
  ROUTINE(cairo_reset_clip) \
  ROUTINE(cairo_restore) \
  ROUTINE(cairo_rotate) \
  ROUTINE(cairo_save) \
  ROUTINE(cairo_scale) \
  ROUTINE(cairo_scaled_font_create) \
  ROUTINE(cairo_scaled_font_destroy) \
  ROUTINE(cairo_scaled_font_extents) \
  ROUTINE(cairo_scaled_font_status) \
  ROUTINE(cairo_scaled_font_text_extents) \
  ROUTINE(cairo_set_antialias) \
  ROUTINE(cairo_set_dash) \
  ROUTINE(cairo_set_fill_rule) \
  ROUTINE(cairo_set_font_face) \
  ROUTINE(cairo_set_font_matrix) \
  ROUTINE(cairo_set_font_options) \
  ROUTINE(cairo_set_font_size) \
  ROUTINE(cairo_set_line_cap) \
  ROUTINE(cairo_set_line_join) \
  ROUTINE(cairo_set_line_width) \
  ROUTINE(cairo_set_matrix) \
  ROUTINE(cairo_set_operator) \
  ROUTINE(cairo_set_source) \
  ROUTINE(cairo_set_source_rgb) \
  ROUTINE(cairo_set_source_surface) \
  ROUTINE(cairo_show_text) \
  ROUTINE(cairo_stroke) \
  ROUTINE(cairo_stroke_extents) \
  ROUTINE(cairo_surface_destroy) \
  ROUTINE(cairo_surface_finish) \
  ROUTINE(cairo_surface_flush) \
  ROUTINE(cairo_surface_mark_dirty) \
  ROUTINE(cairo_surface_set_device_scale) \
  ROUTINE(cairo_surface_set_fallback_resolution) \
  ROUTINE(cairo_surface_set_user_data) \
  ROUTINE(cairo_surface_show_page) \
  ROUTINE(cairo_surface_status) \
  ROUTINE(cairo_transform) \
  ROUTINE(cairo_translate) \
  ROUTINE(cairo_user_font_face_create) \
  ROUTINE(cairo_user_font_face_set_init_func) \
  ROUTINE(cairo_user_font_face_set_render_glyph_func) \
  ROUTINE(cairo_user_to_device)

// The list is expanded twice: with TARVO_ROUTINE_POINTER it makes the fields of GraphicsRoutines,
// and with TARVO_BIND in graphics_library.cpp it looks each name up in the opened fontconfig
// library. A name added here therefore gets its field and its lookup together. It must be one that
// library can supply, because a failed lookup ends the program when the table is loaded, not when
// the routine is first called.
#define TARVO_FONTCONFIG_ROUTINES(ROUTINE) \
  ROUTINE(FcConfigBuildFonts) \
  ROUTINE(FcConfigCreate) \
  ROUTINE(FcConfigDestroy) \
  ROUTINE(FcConfigParseAndLoadFromMemory) \
  ROUTINE(FcConfigSubstitute) \
  ROUTINE(FcDefaultSubstitute) \
  ROUTINE(FcFontMatch) \
  ROUTINE(FcPatternAddInteger) \
  ROUTINE(FcPatternAddString) \
  ROUTINE(FcPatternCreate) \
  ROUTINE(FcPatternDestroy) \
  ROUTINE(FcPatternGetString)

// One routine is enough for AverageWidthPerEm in fonts.cpp, which reads the OS/2 table with it.
// The FT_Face it passes is locked and unlocked through cairo, so no FreeType call to open or close
// a face is needed there.
#define TARVO_FREETYPE_ROUTINES(ROUTINE) \
  ROUTINE(FT_Get_Sfnt_Table)

namespace platform {

// Load fills a single static instance under a once-flag and publishes its address only after the
// last pointer is set, so a thread that finds the published table finds it complete. The three
// libraries are opened together: a program that needs just a cairo routine still exits if
// fontconfig or FreeType cannot be loaded.
struct GraphicsRoutines {
  // Fields carry the routines' own names, and TARVO_BIND fills them by name, so the order within a
  // list does not matter. A further library would need its list expanded here and also an Open and
  // a bind step in Load; a field without the latter would stay null.
  TARVO_CAIRO_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_FONTCONFIG_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_FREETYPE_ROUTINES(TARVO_ROUTINE_POINTER)
};

// The specialization has to be declared before anything uses Load for this table, or the compiler
// could instantiate the general template instead. The definition is in graphics_library.cpp, which
// alone needs the sonames.
template <>
const GraphicsRoutines& LibraryTable<GraphicsRoutines>::Load();

// Callers need no null check on the table's pointers: loading either fills all of them or ends the
// program with a message on stderr.
inline const GraphicsRoutines& Graphics() { return LibraryTable<GraphicsRoutines>::Get(); }

}  // namespace platform
