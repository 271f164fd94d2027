// Fonts: a logical font description resolved through the project's own fontconfig
// configuration to a FreeType face, with its metrics and text measure in pixels.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum : int32_t {
  kFwNormal = 400,
  kFwBold = 700,
};

struct LogFont {
  int32_t height = 0;      // < 0: character height in pixels; > 0: cell height; 0: default
  int32_t width = 0;       // average character width in pixels; 0: the face's natural width
  int32_t escapement = 0;  // tenths of a degree, counter-clockwise
  int32_t weight = kFwNormal;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool antialiased = false;
  std::string face;  // may carry " Bold", " Italic", " Underline", " Strikeout" suffixes
};

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t external_leading = 0;
  int32_t average_char_width = 0;
  int32_t max_char_width = 0;
};

class Font {
 public:
  // The font for a description, or null with the last error set when no face can be loaded.
  static std::shared_ptr<const Font> Create(const LogFont& description);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const LogFont& description() const { return description_; }
  const TextMetrics& metrics() const { return metrics_; }
  // The family the face name resolved to ("Liberation Mono" for "Courier New").
  const std::string& family() const { return family_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }
  bool strikeout() const { return strikeout_; }

  // Advance width in pixels of UTF-8 text on one line.
  int32_t MeasureUtf8(std::string_view utf8) const;

  // Sets face, size and rendering options on a cairo context (the rotation is the caller's).
  void Apply(cairo_t* cr) const;

 private:
  Font() = default;

  LogFont description_;
  TextMetrics metrics_;
  std::string family_;
  bool bold_ = false;
  bool italic_ = false;
  bool underline_ = false;
  bool strikeout_ = false;
  cairo_font_face_t* face_ = nullptr;
  cairo_matrix_t matrix_{};
  cairo_font_options_t* options_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;
};

}  // namespace platform
