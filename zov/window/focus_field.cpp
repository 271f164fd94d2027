// Moving the focus field: by click, by the Tab, Enter and arrow keys, and away from it.
#include "zov/window/focus_field.h"

#include "zov/window/caret.h"
#include "zov/window/scrolling.h"
#include "zov/window/twids.h"

namespace {

FieldData* FieldOf(DisplayItem* item) { return std::get_if<FieldData>(&item->data); }

FieldData* Focus(OWindow* w) { return static_cast<FieldData*>(w->focus_field); }

// Tab's target: on the first page, the field after the focus field (or before it, going
// back) whose box top is the focus field's.
FieldData* FieldInRow(OWindow* w, const FieldData* focus, bool forward) {
  FieldData* before = nullptr;
  bool met = false;
  for (DisplayItem* i = w->cells ? w->cells->items : nullptr; i; i = i->next) {
    FieldData* f = FieldOf(i);
    if (!f) continue;
    if (f == focus) {
      if (!forward) return before;
      met = true;
    } else if (f->box.top == focus->box.top) {
      if (met) return f;
      before = f;
    }
  }
  return nullptr;
}

// Enter's target: on the first page, the first field below the focus field, replaced by any
// later one below it that lies further left and no lower.
FieldData* FieldBelowForEnter(OWindow* w, const FieldData* focus) {
  FieldData* found = nullptr;
  for (DisplayItem* i = w->cells ? w->cells->items : nullptr; i; i = i->next) {
    FieldData* f = FieldOf(i);
    if (!f || f->box.top <= focus->box.top) continue;
    if (!found || (f->box.left < found->box.left && f->box.top <= found->box.top)) found = f;
  }
  return found;
}

// Up's target: in the first cell that has one, the last field before the focus field with
// its box's left edge and above it; the search ends at the focus field.
FieldData* FieldAbove(OWindow* w, const FieldData* focus) {
  for (PageCell* c = w->cells; c; c = c->next) {
    FieldData* found = nullptr;
    for (DisplayItem* i = c->items; i; i = i->next) {
      FieldData* f = FieldOf(i);
      if (f == focus) return found;
      if (f && f->box.left == focus->box.left && f->box.top < focus->box.top) found = f;
    }
    if (found) return found;
  }
  return nullptr;
}

// Down's target: in the focus field's cell, the first field after it with its left edge.
FieldData* FieldBelow(OWindow* w, const FieldData* focus) {
  DisplayItem* item = ItemOfField(w, focus);
  for (DisplayItem* i = item ? item->next : nullptr; i; i = i->next) {
    FieldData* f = FieldOf(i);
    if (f && f->box.left == focus->box.left) return f;
  }
  return nullptr;
}

}  // namespace

void FocusField(OWindow* w, FieldData* field) {
  if (FieldData* old = Focus(w)) InvalidateFieldRect(w, old->box);
  w->focus_field = field;
  field->replace = 0;
  w->current_x = field->caret_x == field->box.left ? field->box.left : field->box.right;
  w->current_y = field->box.top;
  ScrollToOutput(w, 1);
  InvalidateFieldRect(w, field->box);
}

void LoseFocusField(OWindow* w) {
  FieldData* old = Focus(w);
  if (!old) return;
  w->focus_field = nullptr;
  HideCaretOutsideFields(w);
  InvalidateFieldRect(w, old->box);
}

void DropFocusField(OWindow* w) {
  if (!Focus(w)) return;
  LoseFocusField(w);
  w->current_x = w->extent_right;
  w->current_y = w->extent_bottom;
}

void MoveFocusInRow(OWindow* w, bool forward) {
  FieldData* focus = Focus(w);
  InvalidateFieldRect(w, focus->box);
  if (FieldData* next = FieldInRow(w, focus, forward)) FocusField(w, next);
}

int32_t EnterInFocusField(OWindow* w) {
  FieldData* focus = Focus(w);
  if (FieldData* next = FieldBelowForEnter(w, focus)) {
    FocusField(w, next);
    return -1;
  }
  if (focus->enter_command < 0) return -1;
  LoseFocusField(w);
  w->current_x = focus->box.left;
  w->current_y = focus->box.bottom;
  ScrollToOutput(w, 1);
  return focus->enter_command;
}

// The view follows the new field: up to its top when that is above the view, down to its
// bottom when that is below the client area.
void MoveFocusInColumn(OWindow* w, bool up) {
  FieldData* focus = Focus(w);
  InvalidateFieldRect(w, focus->box);
  FieldData* next = up ? FieldAbove(w, focus) : FieldBelow(w, focus);
  if (!next) return;
  FocusField(w, next);
  int32_t y = w->scroll_y;
  if (up) {
    int32_t top = TwidsToPixelsY(w, next->box.top);
    if (top < y) y = top;
  } else {
    int32_t bottom = TwidsToPixelsY(w, next->box.bottom), height = ClientArea(w).Height();
    if (bottom > height) y = bottom - height;
  }
  ScrollOriginTo(w, w->scroll_x, y);
}

DisplayItem* ItemOfField(OWindow* w, const FieldData* field) {
  for (PageCell* c = w->cells; c; c = c->next)
    for (DisplayItem* i = c->items; i; i = i->next)
      if (FieldOf(i) == field) return i;
  return nullptr;
}
