// Logical fonts made real: suffixes of the face name, the pixel size from the requested
// character or cell height, width scaling, and the metrics programs lay text out with.
#include "platform/gdi/fonts.h"

#include <cctype>
#include <cmath>

#include "platform/base/lasterror.h"
#include "platform/gdi/font_config.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// The pixel height a zero height asks for.
constexpr double kDefaultCellHeight = 16.0;

// Finds a suffix such as " Bold" anywhere in the name, ignoring case; cuts the name there.
bool TakeSuffix(std::string& name, std::string_view suffix, size_t& cut) {
  for (size_t i = 0; i + suffix.size() <= name.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < suffix.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(name[i + k])) ==
             std::tolower(static_cast<unsigned char>(suffix[k]));
    }
    if (same) {
      if (i < cut) cut = i;
      return true;
    }
  }
  return false;
}

cairo_scaled_font_t* MakeScaled(cairo_font_face_t* face, const cairo_matrix_t& matrix,
                                const cairo_font_options_t* options) {
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  return cairo_scaled_font_create(face, &matrix, &identity, options);
}

// Average character width of the face in font units over units per em, from its OS/2 table.
double AverageWidthPerEm(cairo_scaled_font_t* scaled) {
  double per_em = 0;
  FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
  if (ft) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && ft->units_per_EM > 0) per_em = static_cast<double>(os2->xAvgCharWidth) / ft->units_per_EM;
    cairo_ft_scaled_font_unlock_face(scaled);
  }
  return per_em;
}

}  // namespace

std::shared_ptr<const Font> Font::Create(const LogFont& description) {
  std::shared_ptr<Font> font(new Font());
  font->description_ = description;
  std::string name = description.face;
  size_t cut = name.size();
  font->bold_ = TakeSuffix(name, " Bold", cut) || description.weight >= 600;
  font->italic_ = TakeSuffix(name, " Italic", cut) || description.italic;
  font->underline_ = TakeSuffix(name, " Underline", cut) || description.underline;
  font->strikeout_ = TakeSuffix(name, " Strikeout", cut) || description.strikeout;
  name.resize(cut);

  ResolvedFace resolved = ResolveFace({name, font->bold_, font->italic_});
  if (!resolved.face) return nullptr;
  font->face_ = resolved.face;
  font->family_ = resolved.family;

  font->options_ = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(font->options_, CAIRO_HINT_METRICS_ON);
  if (description.antialiased) {
    cairo_font_options_set_antialias(font->options_, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(font->options_, CAIRO_HINT_STYLE_SLIGHT);
  } else {
    cairo_font_options_set_antialias(font->options_, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(font->options_, CAIRO_HINT_STYLE_FULL);
  }

  // Ratios of the face at a large reference size decide the em size for a cell height.
  constexpr double kReference = 1000.0;
  cairo_matrix_t reference;
  cairo_matrix_init_scale(&reference, kReference, kReference);
  cairo_scaled_font_t* probe = MakeScaled(font->face_, reference, font->options_);
  cairo_font_extents_t probe_extents;
  cairo_scaled_font_extents(probe, &probe_extents);
  double cell_per_em = (probe_extents.ascent + probe_extents.descent) / kReference;
  double ascent_per_em = probe_extents.ascent / kReference;
  double line_per_em = probe_extents.height / kReference;
  double width_per_em = AverageWidthPerEm(probe);
  cairo_scaled_font_destroy(probe);
  if (cell_per_em <= 0) cell_per_em = 1;

  double em;
  if (description.height < 0) {
    em = -static_cast<double>(description.height);
  } else if (description.height > 0) {
    em = description.height / cell_per_em;
  } else {
    em = kDefaultCellHeight / cell_per_em;
  }
  double x_scale = 1.0;
  if (description.width > 0 && width_per_em > 0) x_scale = description.width / (em * width_per_em);
  cairo_matrix_init_scale(&font->matrix_, em * x_scale, em);

  font->scaled_ = MakeScaled(font->face_, font->matrix_, font->options_);
  if (cairo_scaled_font_status(font->scaled_) != CAIRO_STATUS_SUCCESS) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  // Metrics come from the face's design proportions, so a requested cell height is met exactly.
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font->scaled_, &extents);
  TextMetrics& m = font->metrics_;
  m.ascent = static_cast<int32_t>(std::lround(em * ascent_per_em));
  m.height = static_cast<int32_t>(std::lround(em * cell_per_em));
  m.descent = m.height - m.ascent;
  m.internal_leading = std::max<int32_t>(0, m.height - static_cast<int32_t>(std::lround(em)));
  m.external_leading = std::max<int32_t>(0, static_cast<int32_t>(std::lround(em * line_per_em)) - m.height);
  m.max_char_width = static_cast<int32_t>(std::lround(extents.max_x_advance));
  m.average_char_width = width_per_em > 0 ? static_cast<int32_t>(std::lround(em * x_scale * width_per_em))
                                          : font->MeasureUtf8("x");
  SetLastError(kErrorSuccess);
  return font;
}

Font::~Font() {
  if (scaled_) cairo_scaled_font_destroy(scaled_);
  if (options_) cairo_font_options_destroy(options_);
  if (face_) cairo_font_face_destroy(face_);
}

int32_t Font::MeasureUtf8(std::string_view utf8) const {
  if (utf8.empty()) return 0;
  std::string text(utf8);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled_, text.c_str(), &extents);
  return static_cast<int32_t>(std::lround(extents.x_advance));
}

void Font::Apply(cairo_t* cr) const {
  cairo_set_font_face(cr, face_);
  cairo_set_font_matrix(cr, &matrix_);
  cairo_set_font_options(cr, options_);
}

}  // namespace platform
