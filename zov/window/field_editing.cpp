// Editing the focus field's value and the keys that leave it.
#include "zov/window/field_editing.h"

#include <algorithm>
#include <string>

#include "platform/window/window.h"
#include "zov/window/caret.h"
#include "zov/window/display_list.h"
#include "zov/window/focus_field.h"
#include "zov/window/input_queues.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/window_commands.h"

namespace {

constexpr uint8_t kBackspace = 8;

bool RightAligned(const FieldData* f) { return f->style == kFieldRightAligned; }

// Where the character goes: at the end, or at the start when the field was just entered
// (the output position at the box's left, or a right-aligned field not yet typed into,
// which from now on appends); Backspace takes the last character.
size_t EditPosition(OWindow* w, FieldData* f, uint8_t character) {
  size_t position = f->value.size();
  if (!RightAligned(f) && w->current_x == f->box.left) {
    position = 0;
  } else if (RightAligned(f) && !f->replace) {
    position = 0;
    f->replace = 1;
  }
  if (character == kBackspace) position = f->value.empty() ? 0 : f->value.size() - 1;
  return position;
}

// The value is cut at the position and the character appended (Backspace only cuts); the
// output position follows a left-aligned value's end, a right-aligned value starts where
// it ends at the box's right edge.
void EditValue(OWindow* w, FieldData* f, uint8_t character, size_t position) {
  f->value.resize(position);
  if (character != kBackspace) f->value += static_cast<char>(character);
  int32_t width = FieldTextWidth(w, *f, f->value);
  if (RightAligned(f)) {
    f->caret_x = SubInt32(f->box.right, width);
  } else {
    w->current_x = AddInt32(f->caret_x, width);
    ScrollToOutput(w, 1);
  }
  InvalidateFieldRect(w, f->box);
}

// Tab and back-tab move along the row, line feed and carriage return to the next row or
// out of the field; any other character edits the value. Answers the enter command to
// queue, or -1.
int32_t Act(OWindow* w, FieldData* f, uint8_t character, size_t position) {
  if (character == '\t' || character == kBackTab) {
    MoveFocusInRow(w, character == '\t');
    return -1;
  }
  if (character == '\n' || character == '\r') return EnterInFocusField(w);
  EditValue(w, f, character, position);
  return -1;
}

bool MovesOn(uint8_t character) { return character == '\t' || character == '\n' || character == '\r'; }

}  // namespace

bool TypeIntoFocusField(OWindow* w, uint8_t character) {
  bool also_queued = false;
  int32_t enter_command = -1;
  {
    DisplayLock list(w);
    auto* f = static_cast<FieldData*>(w->focus_field);
    if (!f) return false;
    also_queued = (w->flags2 & (kWf2QueueFieldControls | kWf2FieldsIgnoreMoves)) && character < 32;
    f->modified = 1;
    size_t position = EditPosition(w, f, character);
    if (!((w->flags2 & kWf2FieldsIgnoreMoves) && MovesOn(character))) enter_command = Act(w, f, character, position);
  }
  if (also_queued) QueueKey(w, character);
  if (enter_command >= 0)
    platform::PostMessage(w->hwnd, platform::WM_COMMAND, kCommandQueueParameter, static_cast<uint32_t>(enter_command));
  return true;
}

bool ClearFocusField(OWindow* w) {
  DisplayLock list(w);
  auto* f = static_cast<FieldData*>(w->focus_field);
  if (!f) return false;
  f->value.clear();
  f->modified = 1;
  f->caret_x = RightAligned(f) ? f->box.right : f->box.left;
  InvalidateFieldRect(w, f->box);
  return true;
}
