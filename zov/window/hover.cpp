// Hover tracking and the cursor over the items.
#include "zov/window/hover.h"

#include <cstdlib>
#include <mutex>

#include "platform/window/cursor.h"
#include "platform/window/mouse.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/mouse.h"
#include "zov/window/tip_window.h"
#include "zov/window/tooltip_table.h"
#include "zov/window/twids.h"
#include "zov/window/xor_drawing.h"

namespace {

constexpr int32_t kEdgeReach = 40;  // twids from an edge that offer dragging it

std::mutex hovered_lock;
OWindow* hovered_last = nullptr;

bool Contains(const TwidRect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void ShowCursor(uint32_t id) { platform::SetCursor(platform::LoadCursor(id)); }

// The window hovered last before this one loses its highlight.
void TakeOverHover(OWindow* w) {
  std::lock_guard<std::mutex> lock(hovered_lock);
  OWindow* other = hovered_last;
  hovered_last = w;
  if (!other || other == w) return;
  DisplayLock list(other);
  if (other->hover_item) other->hover_item->flags &= ~kIfHover;
  InvalidateTwidRect(other, other->hover_rect, true);
  other->hover_rect = {};
  // Its tip goes too; posted, because that window's thread may be waiting for this one's.
  if (platform::HWND tip = other->tip) platform::PostMessage(tip, kTipShow, 0, 0);
}

// The dragged window follows the pointer from where the button went down.
void DragWindow(OWindow* w, int32_t x, int32_t y) {
  platform::Rect r;
  if (!platform::GetWindowRect(w->hwnd, &r)) return;
  platform::MoveWindow(w->hwnd, r.left + x - w->press_pixel.x, r.top + y - w->press_pixel.y, r.Width(), r.Height(), true);
}

// What the hover found under the mouse, copied while the display list was held.
struct Hovered {
  DisplayItem* item = nullptr;
  int32_t id = 0;
  uint16_t flags = 0;
  uint8_t kind = 0;
  TwidRect rect;
  std::vector<platform::Point> polygon;
};

// Steps 3 and 5: a new hover item, highlighted unless it is captured or not hit-testable.
// False when the hover item still holds the point and nothing more is to be done.
bool FindHoverItem(OWindow* w, bool drag_mode, Hovered* found) {
  DisplayLock list(w);
  if (w->hover_item && Contains(w->hover_item->rect, w->newest_mouse) && !drag_mode) return false;
  w->hover_item = nullptr;
  InvalidateTwidRect(w, w->hover_rect, true);
  w->hover_rect = {};
  DisplayItem* item = ItemAt(w, w->newest_mouse.x, w->newest_mouse.y);
  if (!item) return true;
  *found = {item, item->mouse_id, item->flags, item->kind, item->rect, {}};
  if (const auto* polygon = std::get_if<PolygonData>(&item->data)) found->polygon = polygon->points;
  if (!(item->flags & (kIfNotHitTestable | kIfFromCapture))) {
    item->flags |= kIfHover;
    w->hover_item = item;
    w->hover_rect = item->rect;
    InvalidateTwidRect(w, item->rect, true);
  }
  return true;
}

// An outline in XOR around a captured item, in place of the one drawn before.
void OutlineItem(OWindow* w, const Hovered& hovered) {
  if (hovered.kind == kItemPolygon) {
    if (!w->hover_polygon.empty()) XorPolygon(w, w->hover_polygon);
    w->hover_polygon = hovered.polygon;
    XorPolygon(w, w->hover_polygon);
    return;
  }
  const TwidRect& old = w->hover_outline;
  if (!old.IsEmpty()) XorRect(w, old.left, old.top, old.right, old.bottom);
  w->hover_outline = hovered.rect;
  XorRect(w, hovered.rect.left, hovered.rect.top, hovered.rect.right, hovered.rect.bottom);
}

// The tip of the item's tooltip at the item's bottom-right corner on the screen, or none.
void ShowItemTip(OWindow* w, const Hovered& hovered) {
  AvlTree* table = TooltipTable(w);
  if (!table) return;
  TipContent content;
  if (!CopyTooltipContent(table, hovered.id, &content)) {
    HideTip(w);
    return;
  }
  platform::Point corner{TwidsToClientX(w, hovered.rect.right), TwidsToClientY(w, hovered.rect.bottom)};
  platform::ClientToScreen(w->hwnd, &corner);
  ShowTip(w, content, corner);
  w->last_move_tick = w->ticks;
}

// Step 4 over a captured or edge-resizable item; answers whether it chose the cursor.
bool OfferItem(OWindow* w, const Hovered& hovered) {
  const platform::Point p = w->newest_mouse;
  const TwidRect& r = hovered.rect;
  if (w->button_down) {
    if ((hovered.flags & kIfCaptured) && !(w->flags & kWfEdgeDrags)) TheMouseDrag().rubber_band = true;
    return false;
  }
  bool resizable = hovered.flags & kIfEdgeResizable;
  if (resizable && (std::abs(p.x - r.left) <= kEdgeReach || std::abs(p.x - r.right) <= kEdgeReach)) {
    ShowCursor(platform::IDC_SIZEWE);
    w->flags |= kWfHorizontalEdgeDrag;
  } else if (resizable && (std::abs(p.y - r.top) <= kEdgeReach || std::abs(p.y - r.bottom) <= kEdgeReach)) {
    ShowCursor(platform::IDC_SIZENS);
    w->flags |= kWfVerticalEdgeDrag;
  } else {
    ShowCursor((hovered.flags & kIfCaptured) ? platform::IDC_CROSS : platform::IDC_IBEAM);
    w->flags &= ~kWfEdgeDrags;
    OutlineItem(w, hovered);
  }
  return true;
}

}  // namespace

void TrackHover(OWindow* w, int32_t x, int32_t y) {
  TakeOverHover(w);
  if ((w->flags3 & kWf3DragMovesWindow) && w->button_down) DragWindow(w, x, y);
  if (w->newest_mouse == w->last_mouse) return;
  EraseGuideLine();
  w->last_mouse = w->newest_mouse;
  const bool drag_mode = w->flags2 & kWf2DragMode;
  if (drag_mode && !(w->flags & kWfEdgeDrags)) {
    DisplayLock list(w);
    TheMouseDrag().rubber_band = w->button_down && !w->hot_item;
  }
  Hovered hovered;
  if (!FindHoverItem(w, drag_mode, &hovered)) return;
  bool cursor_chosen = false;
  if (hovered.item) {
    if (hovered.flags & (kIfFromCapture | kIfEdgeResizable)) cursor_chosen = OfferItem(w, hovered);
    ShowItemTip(w, hovered);
  } else {
    HideTip(w);
  }
  if (!cursor_chosen && !(drag_mode && w->button_down)) {
    ShowCursor((w->flags2 & kWf2WaitCursor) ? platform::IDC_WAIT : platform::IDC_ARROW);
    w->flags &= ~kWfEdgeDrags;
  }
  if (w->flags & kWfVerticalEdgeDrag) XorGuideLine(w, w->newest_mouse, true);
  else if (w->flags & kWfHorizontalEdgeDrag) XorGuideLine(w, w->newest_mouse, false);
}

void SetFinishedCursor(OWindow* w) {
  if (platform::PointerWindow() != w->hwnd) return;
  uint32_t cursor = platform::IDC_ARROW;
  if (w->flags2 & kWf2WaitCursor) {
    cursor = platform::IDC_WAIT;
  } else {
    DisplayLock list(w);
    if (PageCell* cell = FindPageCell(w, w->newest_mouse.x, w->newest_mouse.y, true)) {
      for (DisplayItem* i = cell->items; i; i = i->next) {
        if ((i->flags & kIfClickable) && Contains(i->rect, w->newest_mouse)) cursor = platform::kHandCursorResource;
      }
    }
  }
  ShowCursor(cursor);
}

void RemovePendingOutlines(OWindow* w) {
  if (!w->hover_outline.IsEmpty()) XorRect(w, w->hover_outline.left, w->hover_outline.top, w->hover_outline.right,
                                          w->hover_outline.bottom);
  w->hover_outline = {};
  if (!w->hover_polygon.empty()) XorPolygon(w, w->hover_polygon);
  w->hover_polygon.clear();
}

void ForgetHoverWindow(OWindow* w) {
  std::lock_guard<std::mutex> lock(hovered_lock);
  if (hovered_last == w) hovered_last = nullptr;
}
