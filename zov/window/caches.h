// A window's fonts and brushes, made once per distinct value and kept until the window is
// unlinked. Fonts are found through a hash of everything that tells them apart.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gdi/dc.h"
#include "zov/window/owindow.h"

struct FontEntry {
  std::string face;
  double size = 0;
  int32_t angle = 0;
  double width = 0;
  int32_t dpi = 0;
  std::shared_ptr<const platform::Font> font;
  int32_t average_char_width = 0;
  int32_t height = 0;
  int32_t external_leading = 0;
  int32_t printing = 0;
  platform::Colour text_colour = 0;
};

class FontCache {
 public:
  // The entry with these values, made (newest first) when none matches; null with the
  // last error set when the font cannot be made.
  FontEntry* Find(const std::string& face, platform::Colour colour, int32_t angle, int32_t dpi, double size,
                  double width, int32_t printing, int32_t print_aspect_x, int32_t print_aspect_y);
  size_t size() const { return entries_.size(); }

 private:
  struct Key {
    std::string face;
    int32_t angle;
    uint64_t width_bits;
    int32_t dpi;
    int32_t printing;
    int32_t size_hundredths;
    platform::Colour colour;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  std::list<FontEntry> entries_;
  std::unordered_map<Key, FontEntry*, KeyHash> index_;
};

struct BrushEntry {
  platform::Brush brush;
};

class BrushCache {
 public:
  // The brush with equal style, colour and hatch, made once.
  BrushEntry* Get(const platform::Brush& brush);
  // The entry of a brush this cache made, or null.
  const BrushEntry* Lookup(const BrushEntry* entry) const;

 private:
  std::list<BrushEntry> entries_;
};

// Finds or makes the font and selects it into the device; answers the font selected
// before. When the window is not printing the entry becomes the window's current font.
// A font that cannot be made is the run-time error "CreateFontIndirect %s".
std::shared_ptr<const platform::Font> CreateFontCached(const std::string& face, platform::Colour colour,
                                                       int32_t angle, int32_t dpi, double size, double width,
                                                       OWindow* w, platform::DeviceContext* device,
                                                       FontEntry** made = nullptr);

// The width of a text measured whole, without tab stops, in pixels.
int32_t TabbedTextWidth(const platform::DeviceContext& device, const std::string& text);

// The first place where the pattern occurs in the text, comparing upper-cased characters;
// the text's start for an empty pattern; npos when it does not occur.
size_t FindSubstring(const std::string& text, const std::string& pattern);
