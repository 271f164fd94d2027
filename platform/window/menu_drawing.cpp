// Drawing menus with the controls' font.
#include "platform/window/menu_drawing.h"

#include <algorithm>
#include <string>

#include "platform/gdi/symbol_face.h"
#include "platform/gdi/system_colours.h"
#include "platform/window/control_support.h"

namespace platform {

namespace {

// Measures and paints the menu bar and popup menus. The layout functions turn items into one
// rectangle each, and sizing, hit testing and painting all work from those, so a layout must come
// from the same items in the same order. MenuBarPicture makes its own layout, while PaintPopupMenu
// is given one. Widths are measured on the text without its "&" marks, in the font FontFor picks
// for the item.
constexpr int32_t kBarPadding = 8;      // blank each side of a bar title
constexpr int32_t kItemHeight = 20;
constexpr int32_t kSeparatorHeight = 8;
constexpr int32_t kTextIndent = 22;     // left of a popup item's text
constexpr int32_t kMarkRoom = 24;       // right of the longest text, for the submenu mark
constexpr int32_t kMinimumPopupWidth = 120;
constexpr Colour kGreyedText = 0x808080;
constexpr Colour kHotBackground = 0xD77800;  // 0x0078D7 as red, green, blue
constexpr Colour kHotText = 0xFFFFFF;
constexpr Colour kFrame = 0xA0A0A0;

const std::shared_ptr<const Font>& DefaultItemFont() {
  // Made once on first use and shared from then on; the negative height asks for a character
  // height rather than a cell height.
  static const std::shared_ptr<const Font> font = Font::Create(LogFont{.height = -13, .weight = kFwBold, .face = "Arial"});
  return font;
}

const std::shared_ptr<const Font>& MarkFont() {
  static const std::shared_ptr<const Font> font = Font::Create(LogFont{.height = -13, .face = kSymbolFaceName});
  return font;
}

// The text as shown: "&" marks the next character as the access key, "&&" is one "&".
struct ShownText {
  std::string text;
  size_t key = std::string::npos;  // the access key's index in text
};

// "Save && E&xit" becomes "Save & Exit" with key 8, the x. Only the first mark sets the key, and a
// lone "&" at the very end is shown as it is.
ShownText Shown(const std::string& label) {
  ShownText shown;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      ++i;
      if (label[i] != '&' && shown.key == std::string::npos) shown.key = shown.text.size();
    }
    shown.text += label[i];
  }
  return shown;
}

const Font& FontFor(const MenuItem& item) {
  return (item.flags & MF_DEFAULT) && DefaultItemFont() ? *DefaultItemFont() : *SystemControlFont();
}

// The text with its access key underlined, its top at y.
void DrawLabel(DeviceContext& dc, const MenuItem& item, int32_t x, int32_t y, Colour colour) {
  ShownText shown = Shown(item.text);
  const Font& font = FontFor(item);
  dc.SelectFont(item.flags & MF_DEFAULT ? DefaultItemFont() : SystemControlFont());
  dc.SetTextColour(colour);
  dc.SetBkMode(kTransparent);
  dc.TextOut(x, y, shown.text);
  if (shown.key == std::string::npos) return;
  // The underline spans just the key's letter: with x 30, 40 pixels of text before it and a letter
  // 7 wide, it runs from 70 to 77.
  int32_t from = x + TextWidth(font, shown.text.substr(0, shown.key));
  int32_t to = from + TextWidth(font, shown.text.substr(shown.key, 1));
  int32_t line = y + font.metrics().ascent + 1;
  dc.FillRect({from, line, to, line + 1}, Brush{kBsSolid, colour, 0});
}

Colour TextColour(const MenuItem& item, bool hot) {
  // Tested before `hot`, so a greyed item keeps its grey text even on the hot background.
  if (item.flags & (MF_GRAYED | MF_DISABLED)) return kGreyedText;
  return hot ? kHotText : 0;
}

}  // namespace

std::vector<Rect> MenuBarLayout(const std::vector<MenuItem>& items) {
  std::vector<Rect> layout;
  int32_t x = 0;
  for (const MenuItem& item : items) {
    // The padding counts on both sides: a title 30 wide takes 46, and the next one starts right
    // there.
    int32_t width = TextWidth(FontFor(item), Shown(item.text).text) + 2 * kBarPadding;
    layout.push_back({x, 0, x + width, kMenuBarHeight});
    x += width;
  }
  return layout;
}

std::vector<Rect> PopupMenuLayout(const std::vector<MenuItem>& items) {
  int32_t widest = 0;
  for (const MenuItem& item : items) widest = std::max(widest, TextWidth(FontFor(item), Shown(item.text).text));
  // All items share one width, so the hot background runs right across. A widest text of 90 gives
  // 22 + 90 + 24 = 136; one of 60 gives 106 and is raised to 120.
  int32_t width = std::max(kMinimumPopupWidth, kTextIndent + widest + kMarkRoom);
  std::vector<Rect> layout;
  // Starts at 1 to leave the frame's pixel free. Item, separator, item have their tops at 1, 21
  // and 29 and end at 49, so PopupMenuSize gives a height of 50.
  int32_t y = 1;
  for (const MenuItem& item : items) {
    int32_t height = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    layout.push_back({1, y, width - 1, y + height});
    y += height;
  }
  return layout;
}

Size PopupMenuSize(const std::vector<Rect>& layout) {
  // Without items there is no last rectangle to read; just the frame's two lines remain.
  if (layout.empty()) return {kMinimumPopupWidth, 2};
  return {layout.back().right + 1, layout.back().bottom + 1};
}

int32_t MenuItemAt(const std::vector<Rect>& layout, Point at) {
  for (size_t i = 0; i < layout.size(); ++i) {
    const Rect& r = layout[i];
    // Right and bottom edges are excluded, so a point where two items meet belongs to one only.
    // Separators and greyed items are found too; the caller must check the flags.
    if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) return static_cast<int32_t>(i);
  }
  return -1;
}

Bitmap MenuBarPicture(const std::vector<MenuItem>& items, int32_t hot) {
  std::vector<Rect> layout = MenuBarLayout(items);
  // An empty menu still gets a bitmap one pixel wide instead of one with no width.
  int32_t width = layout.empty() ? 1 : layout.back().right;
  Bitmap picture(width, kMenuBarHeight);
  DeviceContext dc(picture);
  dc.FillRect({0, 0, width, kMenuBarHeight}, Brush{kBsSolid, SystemColour(kColorMenuBar), 0});
  for (size_t i = 0; i < items.size(); ++i) {
    // A negative `hot` matches no index, so -1 paints the bar with nothing highlighted.
    bool is_hot = static_cast<int32_t>(i) == hot;
    if (is_hot) dc.FillRect(layout[i], Brush{kBsSolid, kHotBackground, 0});
    int32_t top = (kMenuBarHeight - FontFor(items[i]).metrics().height) / 2;
    DrawLabel(dc, items[i], layout[i].left + kBarPadding, top, TextColour(items[i], is_hot));
  }
  return picture;
}

void PaintPopupMenu(DeviceContext& dc, const std::vector<MenuItem>& items, const std::vector<Rect>& layout, int32_t hot) {
  Size size = PopupMenuSize(layout);
  dc.FillRect({0, 0, size.cx, size.cy}, Brush{kBsSolid, kFrame, 0});
  // Filling one pixel further in leaves the first fill showing as the frame.
  dc.FillRect({1, 1, size.cx - 1, size.cy - 1}, Brush{kBsSolid, SystemColour(kColorMenu), 0});
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    const Rect& r = layout[i];
    if (item.flags & MF_SEPARATOR) {
      int32_t middle = (r.top + r.bottom) / 2;
      dc.FillRect({r.left + 4, middle, r.right - 4, middle + 1}, Brush{kBsSolid, kFrame, 0});
      // Leaves before the hot test, so a separator is never highlighted.
      continue;
    }
    bool is_hot = static_cast<int32_t>(i) == hot;
    if (is_hot) dc.FillRect(r, Brush{kBsSolid, kHotBackground, 0});
    Colour colour = TextColour(item, is_hot);
    int32_t top = r.top + (r.Height() - FontFor(item).metrics().height) / 2;
    DrawLabel(dc, item, r.left + kTextIndent, top, colour);
    // The mark takes the item's colour and sits in the room kept by kMarkRoom. Without the symbol
    // font it is left out and the item is still drawn.
    if ((item.flags & MF_POPUP) && MarkFont()) {
      dc.SelectFont(MarkFont());
      dc.SetTextColour(colour);
      dc.TextOut(r.right - kMarkRoom + 4, r.top + (r.Height() - MarkFont()->metrics().height) / 2, "8");
    }
  }
}

}  // namespace platform
