// Moving the selection among the text items of the display list.
#include "zov/window/text_selection.h"

#include <string>

#include "zov/window/display_list.h"
#include "zov/window/scrolling.h"
#include "zov/window/twids.h"

namespace {

bool IsText(const DisplayItem* i) { return i->kind == kItemText; }
// Text that selection by click or keys may reach.
bool Selectable(const DisplayItem* i) { return IsText(i) && !(i->flags & kIfExcluded); }

PageCell* CellOf(OWindow* w, const DisplayItem* item) {
  for (PageCell* c = w->cells; c; c = c->next)
    for (DisplayItem* i = c->items; i; i = i->next)
      if (i == item) return c;
  return nullptr;
}

PageCell* CellBefore(OWindow* w, const PageCell* cell) {
  for (PageCell* c = w->cells; c; c = c->next)
    if (c->next == cell) return c;
  return nullptr;
}

// The old and the new selection are redrawn; the new item's whole text is selected.
void Select(OWindow* w, DisplayItem* item) {
  if (!item) return;
  InvalidateTwidRect(w, w->selected_text_item->rect, true);
  w->selected_text_item = item;
  w->selected_start = 0;
  w->selected_length = static_cast<int32_t>(std::get<TextData>(item->data).text.size());
  InvalidateTwidRect(w, item->rect, true);
}

DisplayItem* Before(PageCell* cell, const DisplayItem* selected) {
  DisplayItem* found = nullptr;
  for (DisplayItem* i = cell ? cell->items : nullptr; i && i != selected; i = i->next)
    if (IsText(i)) found = i;
  return found;
}

// Along the selected item's line the next text; past the line's end the next line's first
// item, when it is text.
DisplayItem* After(const DisplayItem* selected) {
  for (DisplayItem* i = selected->next; i; i = i->next) {
    if (i->rect.top != selected->rect.top) return IsText(i) ? i : nullptr;
    if (IsText(i)) return i;
  }
  return nullptr;
}

// The last selectable text of the cell above the selected item with its left edge.
DisplayItem* AboveIn(PageCell* cell, const DisplayItem* selected) {
  DisplayItem* found = nullptr;
  for (DisplayItem* i = cell ? cell->items : nullptr; i; i = i->next)
    if (Selectable(i) && i->rect.top < selected->rect.top && i->rect.left == selected->rect.left) found = i;
  return found;
}

// The cell's first selectable text below the selected item's top.
DisplayItem* BelowIn(PageCell* cell, const DisplayItem* selected) {
  for (DisplayItem* i = cell ? cell->items : nullptr; i; i = i->next)
    if (Selectable(i) && i->rect.top > selected->rect.top) return i;
  return nullptr;
}

}  // namespace

void SelectLeft(OWindow* w) {
  DisplayLock list(w);
  if (DisplayItem* selected = w->selected_text_item) Select(w, Before(CellOf(w, selected), selected));
}

void SelectRight(OWindow* w) {
  DisplayLock list(w);
  if (DisplayItem* selected = w->selected_text_item) Select(w, After(selected));
}

void SelectUp(OWindow* w) {
  int32_t top;
  {
    DisplayLock list(w);
    DisplayItem* selected = w->selected_text_item;
    if (!selected) return;
    PageCell* cell = CellOf(w, selected);
    DisplayItem* above = AboveIn(cell, selected);
    if (!above) above = AboveIn(CellBefore(w, cell), selected);
    if (!above) return;
    Select(w, above);
    top = TwidsToPixelsY(w, above->rect.top);
  }
  const int32_t height = ClientArea(w).Height();
  if (top < w->scroll_y || top >= w->scroll_y + height) ScrollToShow(w, top, height);
}

void SelectDown(OWindow* w) {
  DisplayLock list(w);
  DisplayItem* selected = w->selected_text_item;
  if (!selected) return;
  PageCell* cell = CellOf(w, selected);
  DisplayItem* below = BelowIn(cell, selected);
  Select(w, below ? below : BelowIn(cell ? cell->next : nullptr, selected));
}
