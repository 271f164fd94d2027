// Font and brush caches of a window, and the font maker that turns a face name, point size
// and resolution into a logical font.
#include "zov/window/caches.h"

#include <bit>
#include <cstring>

#include "common/failure.h"
#include "platform/base/cp1252.h"
#include "zov/core/execerror.h"
#include "zov/window/win32_numbers.h"

namespace {

// Only this much of the face name is searched for style suffixes, so one that starts beyond it has
// no effect.
constexpr size_t kMaxFaceName = 127;
// Applied after the suffixes are cut off, so they do not use up room that the face itself needs.
constexpr size_t kMaxFontFace = 31;

// Cuts the name at the first of the style suffixes it holds, ignoring case; each suffix
// found sets its attribute.
void ParseFaceName(std::string& name, platform::LogFont& lf) {
  // Each text starts with a space, so a face whose first word is a style word is not cut down to
  // nothing.
  struct Suffix {
    const char* text;
    void (*apply)(platform::LogFont&);
  } suffixes[] = {
      {" Bold", [](platform::LogFont& f) { f.weight = platform::kFwBold; }},
      {" Italic", [](platform::LogFont& f) { f.italic = true; }},
      {" Underline", [](platform::LogFont& f) { f.underline = true; }},
      {" Strikeout", [](platform::LogFont& f) { f.strikeout = true; }},
  };
  std::string upper;
  for (char c : name) upper += static_cast<char>(platform::Cp1252Upper(static_cast<uint8_t>(c)));
  // Stays at the full length when no suffix is found. For "Arial Bold Italic" the matches lie at 5
  // and 10; the smaller wins, leaving "Arial" with both attributes set, whatever order the
  // suffixes come in.
  size_t cut = name.size();
  for (const Suffix& s : suffixes) {
    std::string wanted;
    for (const char* p = s.text; *p; ++p) wanted += static_cast<char>(platform::Cp1252Upper(static_cast<uint8_t>(*p)));
    size_t at = upper.find(wanted);
    if (at != std::string::npos) {
      s.apply(lf);
      cut = std::min(cut, at);
    }
  }
  name.resize(cut);
}

}  // namespace

// Mixes in every field that Key's equality compares; a field added to Key belongs here too. The
// signed values go through uint32_t so that negative ones widen without sign extension.
size_t FontCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<std::string>()(k.face);
  for (uint64_t v : {uint64_t(uint32_t(k.angle)), k.width_bits, uint64_t(uint32_t(k.dpi)), uint64_t(uint32_t(k.printing)),
                     uint64_t(uint32_t(k.size_hundredths)), uint64_t(k.colour)}) {
    h ^= std::hash<uint64_t>()(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  }
  return h;
}

FontEntry* FontCache::Find(const std::string& face, platform::Colour colour, int32_t angle, int32_t dpi, double size,
                           double width, int32_t printing, int32_t print_aspect_x, int32_t print_aspect_y) {
  // Sizes are compared in whole hundredths of a point, so 10.001 and 10.004 share the entry and
  // the font of whichever was asked for first. The width is compared by its bits.
  Key key{face, angle, std::bit_cast<uint64_t>(width), dpi, printing, TruncToInt32(size * 100), colour};
  auto found = index_.find(key);
  if (found != index_.end()) return found->second;

  platform::LogFont lf;
  // A negative height asks for character height instead of cell height. The factor lies just below
  // 1/72, and truncation makes that visible: 12 points at 96 dpi come to 15.999999 and give -15,
  // where an exact 1/72 would give -16.
  lf.height = -TruncToInt32(size * 0.013888888 * dpi);
  double twid_width = width;
  // Width 0 normally leaves the choice to the font mapper. On a printer it is derived from the
  // size at 1200 twids to the inch and then scaled by the aspect: 10 points give 12031 / 72 = 167
  // twids before scaling.
  if (width == 0 && printing && print_aspect_y != 0) {
    twid_width = DivInt32(TruncToInt32(size * 1200 + 31), 72) * print_aspect_x / print_aspect_y;
  }
  // Adding 600, half of 1200, rounds to the nearest pixel: 110 twids at 96 dpi are 8.8 pixels and
  // give 9. A width of 0 stays 0.
  lf.width = TruncToInt32((dpi * twid_width + 600) / 1200);
  std::string name = face.substr(0, kMaxFaceName);
  ParseFaceName(name, lf);
  lf.face = name.substr(0, kMaxFontFace);
  lf.escapement = angle;
  lf.antialiased = size > 12.0001;
  std::shared_ptr<const platform::Font> font = platform::Font::Create(lf);
  // Leaves before anything is stored, so a later call with the same values tries again.
  if (!font) return nullptr;

  // List nodes do not move when others are added, which keeps the pointers held by the index and
  // by the window's current font valid.
  FontEntry& entry = entries_.emplace_front();
  entry.face = face;
  entry.size = size;
  entry.angle = angle;
  entry.width = width;
  entry.dpi = dpi;
  entry.font = font;
  entry.average_char_width = font->metrics().average_char_width;
  entry.height = font->metrics().height;
  entry.external_leading = font->metrics().external_leading;
  entry.printing = printing;
  entry.text_colour = colour;
  index_.emplace(std::move(key), &entry);
  return &entry;
}

BrushEntry* BrushCache::Get(const platform::Brush& brush) {
  for (BrushEntry& e : entries_) {
    if (e.brush.style == brush.style && e.brush.colour == brush.colour && e.brush.hatch == brush.hatch) return &e;
  }
  return &entries_.emplace_back(BrushEntry{brush});
}

// Compares addresses only and does not read through the argument, so a pointer from elsewhere
// simply yields null.
const BrushEntry* BrushCache::Lookup(const BrushEntry* entry) const {
  for (const BrushEntry& e : entries_) {
    if (&e == entry) return &e;
  }
  return nullptr;
}

std::shared_ptr<const platform::Font> CreateFontCached(const std::string& face, platform::Colour colour,
                                                       int32_t angle, int32_t dpi, double size, double width,
                                                       OWindow* w, platform::DeviceContext* device, FontEntry** made) {
  FontEntry* entry =
      w->font_cache->Find(face, colour, angle, dpi, size, width, w->printing, w->print_aspect_x, w->print_aspect_y);
  if (!entry) ExecError("CreateFontIndirect %s", LastErrorName());
  if (!w->printing) w->current_font = entry;
  if (made) *made = entry;
  return device ? device->SelectFont(entry->font) : nullptr;
}

int32_t TabbedTextWidth(const platform::DeviceContext& device, const std::string& text) {
  return device.GetTabbedTextExtent(text).cx;
}

size_t FindSubstring(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return 0;
  auto upper = [](char c) { return platform::Cp1252Upper(static_cast<uint8_t>(c)); };
  // The bound is written as a sum because subtracting the unsigned sizes would wrap around when
  // the pattern is longer than the text.
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && upper(text[i + k]) == upper(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::string::npos;
}
