// Text output of a device context: alignment, escapement, opaque backgrounds, tab expansion,
// and the laid-out text of DrawText.
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/metafile_recorder.h"

namespace platform {
namespace {

// Draws and measures text in the selected font, or in a default one if none is selected. TextOut,
// TabbedTextOut and DrawText all end in DrawTextLine, which has LayOutLine place the runs and then
// either paints them or passes them to the recorder. DrawText first splits its text into lines,
// measuring with the same extents that callers get, and then draws each line from its top left
// corner. For that it changes the context's clip and alignment and puts both back afterwards.
const std::shared_ptr<const Font>& DefaultFont() {
  static const std::shared_ptr<const Font> font = Font::Create(LogFont{});
  return font;
}

const Font& FontOf(const std::shared_ptr<const Font>& selected) { return selected ? *selected : *DefaultFont(); }

// A stretch of text without expanded tabs. Its offset doesn't include alignment, which
// DrawTextLine adds.
struct Run {
  std::string utf8;
  int32_t offset;  // pixels from the start of the line
};

// Splits a line at its tabs into runs placed at the tab stops.
std::vector<Run> LayOutLine(const Font& font, std::string_view text, bool tabs, int32_t& width) {
  std::vector<Run> runs;
  // At least 1, because the pen is divided by it below.
  int32_t stop = std::max<int32_t>(1, font.metrics().average_char_width * 8);
  int32_t pen = 0;
  size_t start = 0;
  while (true) {
    // Without tab expansion the whole line is one part, and a tab in it stays an ordinary
    // character.
    size_t tab = tabs ? text.find('\t', start) : std::string_view::npos;
    std::string_view part = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    std::string utf8 = Cp1252ToUtf8(part);
    int32_t advance = font.MeasureUtf8(utf8);
    // Empty parts give no run, but their tabs still move the pen.
    if (!utf8.empty()) runs.push_back({std::move(utf8), pen});
    pen += advance;
    if (tab == std::string_view::npos) break;
    // Goes to the next stop strictly beyond the pen. With stops every 48 pixels, a pen at 50 moves
    // to 96, and so does one exactly at 48.
    pen = (pen / stop + 1) * stop;
    start = tab + 1;
  }
  width = pen;
  return runs;
}

void SetColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// Answers views into the text, which must outlive them. Because i also takes the value size(), the
// last line is added without a line break after it: "a\r\nb" gives two lines, "a\n" gives "a" and
// an empty one, and an empty text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// Breaks a line at blanks so that each piece fits the width; a word longer than the width
// stands alone.
std::vector<std::string_view> BreakWords(const DeviceContext& dc, std::string_view line, int32_t width, bool tabs) {
  std::vector<std::string_view> pieces;
  auto measure = [&](std::string_view s) {
    return tabs ? dc.GetTabbedTextExtent(s).cx : dc.GetTextExtent(s).cx;
  };
  while (!line.empty()) {
    size_t end = line.size();
    if (measure(line) > width) {
      size_t fit = 0;
      // Tries ever longer prefixes that end at a blank and keeps the last that fits. If "aa bb"
      // fits but "aa bb cc" doesn't, the piece is "aa bb" and "cc" goes round again.
      for (size_t blank = line.find(' '); blank != std::string_view::npos; blank = line.find(' ', blank + 1)) {
        if (measure(line.substr(0, blank)) > width) break;
        fit = blank;
      }
      if (fit > 0) end = fit;
      else end = std::min(line.find(' '), line.size());
    }
    pieces.push_back(line.substr(0, end));
    line.remove_prefix(end);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  // An empty line still yields one piece, so that it takes up a line's height.
  if (pieces.empty()) pieces.push_back(line);
  return pieces;
}

}  // namespace

void DeviceContext::DrawTextLine(int32_t x, int32_t y, std::string_view text, bool tabs) {
  const Font& font = FontOf(font_);
  const TextMetrics& m = font.metrics();
  int32_t width = 0;
  std::vector<Run> runs = LayOutLine(font, text, tabs, width);
  // Tab stops count from the start of the line.
  double dx = 0;
  // The centre flag is compared whole and before the right flag, since in GDI's values it contains
  // the right flag's bit.
  if ((text_align_ & kTaCenter) == kTaCenter) dx -= width / 2.0;
  else if (text_align_ & kTaRight) dx -= width;
  if (recorder_) {
    int32_t escapement = font.description().escapement;
    // Escapement counts tenths of a degree, counter-clockwise. At 900 a run 50 pixels along the
    // line lands at (x, y - 50), as y grows downwards.
    double angle = escapement * std::numbers::pi / 1800.0;
    for (const Run& run : runs) {
      double along = dx + run.offset;
      Point at{static_cast<int32_t>(std::lround(x + along * std::cos(angle))),
               static_cast<int32_t>(std::lround(y - along * std::sin(angle)))};
      recorder_->Text(*this, at, Utf8ToCp1252(run.utf8));
    }
    return;
  }
  double baseline;
  // The baseline is the distance from y down to the line the glyphs stand on. With ascent 12 and
  // descent 3 it is 12 for top alignment, -3 for bottom and 0 for baseline.
  if ((text_align_ & kTaBaseline) == kTaBaseline) baseline = 0;
  else if (text_align_ & kTaBottom) baseline = -m.descent;
  else baseline = m.ascent;

  cairo_save(cr_);
  Prepare(cr_, true);
  // Moving the origin before rotating makes the text turn about its reference point. The angle is
  // negated because cairo's positive angles run clockwise with y downwards.
  cairo_translate(cr_, x, y);
  int32_t escapement = font.description().escapement;
  if (escapement != 0) cairo_rotate(cr_, -escapement * std::numbers::pi / 1800.0);
  // The background goes first, or it would cover the glyphs. It is one box over the full width, so
  // gaps left by tabs are filled too.
  if (bk_mode_ == kOpaque) {
    SetColour(cr_, bk_colour_);
    cairo_rectangle(cr_, dx, baseline - m.ascent, width, m.height);
    cairo_fill(cr_);
  }
  SetColour(cr_, text_colour_);
  font.Apply(cr_);
  for (const Run& run : runs) {
    // Each run is placed anew, because cairo moves its current point by its own advances and not
    // to the tab stops.
    cairo_move_to(cr_, dx + run.offset, baseline);
    cairo_show_text(cr_, run.utf8.c_str());
  }
  // One pixel at least, growing with the font: a height of 40 gives 2.
  double thickness = std::max(1.0, std::round(m.height / 20.0));
  if (font.underline()) {
    cairo_rectangle(cr_, dx, baseline + std::max(1.0, std::round(m.descent / 2.0)), width, thickness);
    cairo_fill(cr_);
  }
  if (font.strikeout()) {
    cairo_rectangle(cr_, dx, baseline - std::round(m.ascent / 3.0), width, thickness);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

void DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) { DrawTextLine(x, y, text, false); }

void DeviceContext::TabbedTextOut(int32_t x, int32_t y, std::string_view text) { DrawTextLine(x, y, text, true); }

// Measures the text as a single line, so line breaks in it don't add to the height.
Size DeviceContext::GetTextExtent(std::string_view text) const {
  const Font& font = FontOf(font_);
  return {font.MeasureUtf8(Cp1252ToUtf8(text)), font.metrics().height};
}

Size DeviceContext::GetTabbedTextExtent(std::string_view text) const {
  const Font& font = FontOf(font_);
  int32_t width = 0;
  LayOutLine(font, text, true, width);
  return {width, font.metrics().height};
}

TextMetrics DeviceContext::GetTextMetrics() const { return FontOf(font_).metrics(); }

int32_t DeviceContext::DrawText(std::string_view text, Rect& rect, uint32_t format) {
  bool tabs = format & kDtExpandTabs;
  std::vector<std::string_view> lines;
  // A single line is taken as it is, so neither line breaks nor kDtWordBreak split it.
  if (format & kDtSingleLine) {
    lines.push_back(text);
  } else {
    for (std::string_view line : SplitLines(text)) {
      if (format & kDtWordBreak) {
        // The rectangle's width limits the pieces even when only measuring, so callers using
        // kDtCalcRect with kDtWordBreak must set left and right beforehand.
        for (std::string_view piece : BreakWords(*this, line, rect.Width(), tabs)) lines.push_back(piece);
      } else {
        lines.push_back(line);
      }
    }
  }
  int32_t line_height = GetTextMetrics().height;
  int32_t total = line_height * static_cast<int32_t>(lines.size());
  auto measure = [&](std::string_view s) { return tabs ? GetTabbedTextExtent(s).cx : GetTextExtent(s).cx; };
  if (format & kDtCalcRect) {
    int32_t widest = 0;
    for (std::string_view line : lines) widest = std::max(widest, measure(line));
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }
  int32_t top = rect.top;
  // Vertical placement applies to single lines only. In a rectangle from 10 to 40 with a line
  // height of 16, centred text starts at 17 and bottom text at 24.
  if (format & kDtSingleLine) {
    if (format & kDtBottom) top = rect.bottom - line_height;
    else if (format & kDtVCenter) top = rect.top + (rect.Height() - line_height) / 2;
  }
  if (recorder_) recorder_->SaveDc();
  // A copy, so that narrowing the clip can't alter what is put back. Null stands for no clipping.
  cairo_region_t* saved_clip = clip_ ? cairo_region_copy(clip_) : nullptr;
  if (!(format & kDtNoClip)) IntersectClipRect(rect);
  // The loop works out each line's left edge itself. Under the caller's own alignment DrawTextLine
  // would shift the line a second time.
  uint32_t saved_align = SetTextAlign(kTaLeft | kTaTop);
  for (std::string_view line : lines) {
    int32_t x = rect.left;
    if (format & kDtRight) x = rect.right - measure(line);
    else if (format & kDtCenter) x = rect.left + (rect.Width() - measure(line)) / 2;
    DrawTextLine(x, top, line, tabs);
    top += line_height;
  }
  SetTextAlign(saved_align);
  // The narrowed region is released and clip_ takes ownership of the copy, so saved_clip must not
  // be destroyed as well.
  if (clip_) cairo_region_destroy(clip_);
  clip_ = saved_clip;
  if (recorder_) recorder_->RestoreDc();
  return total;
}

}  // namespace platform
