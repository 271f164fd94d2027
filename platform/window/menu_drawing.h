// How menus look: a menu bar's titles in a row, a popup menu's items one under another,
// the access key underlined, greyed items grey, the default item bold and a submenu's mark
// (the symbol face's arrow) at the right. Sizes in pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/window/menus.h"

namespace platform {

constexpr int32_t kMenuBarHeight = 20;

// Where each item lies: along the bar, or down the popup menu.
std::vector<Rect> MenuBarLayout(const std::vector<MenuItem>& items);
std::vector<Rect> PopupMenuLayout(const std::vector<MenuItem>& items);
// The size a popup menu's window takes.
Size PopupMenuSize(const std::vector<Rect>& layout);
// The item at a point; -1 for none.
int32_t MenuItemAt(const std::vector<Rect>& layout, Point at);

// The bar's picture, the item `hot` highlighted (-1: none).
Bitmap MenuBarPicture(const std::vector<MenuItem>& items, int32_t hot);
void PaintPopupMenu(DeviceContext& dc, const std::vector<MenuItem>& items, const std::vector<Rect>& layout, int32_t hot);

}  // namespace platform
