// Moving the focus field.
#include "zov/window/focus_field.h"

#include "zov/window/twids.h"

void FocusField(OWindow* w, FieldData* field) {
  if (auto* old = static_cast<FieldData*>(w->focus_field)) InvalidateFieldRect(w, old->box);
  w->focus_field = field;
  field->replace = 0;
  w->current_x = field->caret_x == field->box.left ? field->box.left : field->box.right;
  w->current_y = field->box.top;
  InvalidateFieldRect(w, field->box);
}

void DropFocusField(OWindow* w) {
  auto* old = static_cast<FieldData*>(w->focus_field);
  if (!old) return;
  w->focus_field = nullptr;
  InvalidateFieldRect(w, old->box);
  w->current_x = w->extent_right;
  w->current_y = w->extent_bottom;
}
