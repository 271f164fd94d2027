// Field values: made by `field`, printed into a window or to a remote viewer.
#include "zov/builtins/fields.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/cons.h"
#include "platform/window/window.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/window/caret.h"
#include "zov/window/field_items.h"
#include "zov/window/focus_field.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"

namespace {

// Fields sent to the viewer, by identifier - 1. The viewer may name any of them in its
// answers for the rest of the run, so they stay alive.
std::vector<FieldValue*> sent_fields;

// The collector calls this as a root marker. Without it a field the script has dropped could be
// freed while SentField still hands out its pointer.
void MarkSentFields() {
  for (FieldValue* field : sent_fields) MarkRV(field);
}

// Of the position and size elements only integers count; any other value is 0.
int32_t IntegerElement(RV tuple, int32_t index) {
  RV v = ItemValue(tuple, index);
  return v->type == REF_RV ? IntegerOf(v) : 0;
}

// The text a field shows for its variable's value: a string as it is, a numeric with two
// decimals in six places (blank when 0.0).
std::string ValueText(const FieldValue* field) {
  // The variable is read at each call, so the text follows its current value. 3.14159 gives "
  // 3.14", and 0.001 gives "  0.00" because only an exact zero is blank. Six places are a minimum:
  // 1234.5 gives the seven characters "1234.50".
  RV value = field->variable->held;
  if (value->type == STRING_RV) return std::string(StringText(value));
  if (value->type != NUM_RV) ExecError("Painting field - value must be string or num");
  if (NumericOf(value) == 0.0) return "      ";
  char text[64];
  std::snprintf(text, sizeof text, "%6.2f", NumericOf(value));
  return text;
}

void SendFieldLine(FieldValue* field) {
  // The text is made before an identifier is given out, so a value that can't be painted ends the
  // run without entering the field in sent_fields.
  std::string text = ValueText(field);
  // Zero means never sent. The first field sent gets identifier 1 at index 0, and sending a field
  // again reuses its identifier.
  if (field->sent_id == 0) {
    sent_fields.push_back(field);
    field->sent_id = static_cast<int32_t>(sent_fields.size());
  }
  uint64_t size_bits;
  // The size travels as its raw 64 bits in two integers, low half first, so no decimal rounding
  // occurs. As a double, 12.0 goes out as 0 and 1076363264.
  std::memcpy(&size_bits, &field->font_size, sizeof size_bits);
  WriteEscLine("field \"%s\" \"%s\" %d %d %d %d \"%s\" %d %d %d\n", StringText(field->title), text.c_str(), field->x,
               field->y, field->width, field->justification, field->face,
               static_cast<int32_t>(static_cast<uint32_t>(size_bits)), static_cast<int32_t>(size_bits >> 32),
               field->sent_id);
}

// The record takes the variable's text as it is now; a later assignment shows only after
// invalidate or another print. Printing the field again points field->record at the newer item.
void ShowField(FieldValue* field) {
  OWindow* w = DrawingWindow();
  FieldData record;
  record.prompt = StringText(field->title);
  record.value = ValueText(field);
  record.face = field->face;
  record.size = field->font_size;
  record.style = static_cast<uint16_t>(field->justification);
  record.enter_command = field->enter_command;
  field->record = AddFieldItem(w, std::move(record), field->x, field->y, field->width);
  // A field drawn into a picture (a selected bitmap) is only a picture: it takes no input.
  if (field->record) LinkField(w, field);
}

void PrintField(RV value) {
  // The test comes first, so a closing window suppresses remote output too, and a value that can't
  // be painted raises no error then.
  if (DrawingWindow()->flags & kWfClosing) return;
  if (OutputIsRemote()) SendFieldLine(AsField(value));
  else ShowField(AsField(value));
}

}  // namespace

RV FieldNode(Operand* operand, Operand*) {
  // The arguments stay protected until the new field is filled in, because Alloc may start a
  // collection while title and variable are held only by the tuple.
  RV args = Protect(EvalOperand(operand));
  int32_t order = args->type == TUPLE_RV ? AsTuple(args)->order : 0;
  if (order != 6 && order != 7)
    ExecError("%s line %d, field require (title, l_value, x, y, w, j [, c])", operand->file, operand->line);
  RV title = ItemValue(args, 0);
  if (title->type != STRING_RV) ExecError("%s line %d, field requires string_rv", operand->file, operand->line);
  OWindow* w = DrawingWindow();
  auto* field = static_cast<FieldValue*>(Alloc(static_cast<int32_t>(sizeof(FieldValue))));
  field->type = FIELD_RV;
  field->title = title;
  // This keeps the variable's cell, not its present value, so later assignments by the script are
  // seen when the field is printed or invalidated.
  field->variable = TupleItem(args, 1);
  field->x = IntegerElement(args, 2);
  field->y = IntegerElement(args, 3);
  field->width = IntegerElement(args, 4);
  field->justification = IntegerElement(args, 5);
  // Face and size are those of the window when the field is made, not when it is printed.
  // Interning gives a text that doesn't depend on w->font_face, which may change later.
  field->face = InternedText(InternName(w->font_face.c_str()));
  field->font_size = w->font_size;
  // Without a seventh element the command is -1.
  field->enter_command = order == 7 ? IntegerElement(args, 6) : -1;
  field->next = nullptr;
  // A null record and a zero sent_id are the starting states that SetFieldFocusNode and
  // SendFieldLine test for.
  field->record = nullptr;
  field->sent_id = 0;
  Pop();
  return field;
}

RV InvalidateNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  OWindow* w = DrawingWindow();
  if (argument->type == TUPLE_RV && AsTuple(argument)->order == 0) {
    // An empty tuple asks for the whole window: the null rectangle covers all of it, and true has
    // the background erased.
    if (w->hwnd) platform::InvalidateRect(w->hwnd, nullptr, true);
    return UnitValue;
  }
  if (argument->type != FIELD_RV) ExecError("%s line %d, invalidate requires field", operand->file, operand->line);
  FieldValue* field = AsField(argument);
  RV text = field->variable->held;
  // Stricter than printing, which also accepts a numeric.
  if (text->type != STRING_RV)
    ExecError("%s line %d, invalidate field initial value not string", operand->file, operand->line);
  // The lock spans both the ShowsField test and the writes to the record, so the answer still
  // holds while the record is changed.
  DisplayLock lock(w);
  if (!ShowsField(w, field)) return UnitValue;
  FieldData* record = field->record;
  record->value.assign(StringText(text), static_cast<size_t>(StringLength(text)));
  // Right-aligned text ends at the box's right edge, so its start moves with its width: with right
  // at 200 and a text 45 wide, caret_x becomes 155.
  if (field->justification == kFieldRightAligned)
    record->caret_x = SubInt32(record->box.right, FieldTextWidth(w, *record, record->value));
  InvalidateFieldRect(w, record->box);
  return UnitValue;
}

RV CurrentFieldNode(Operand* operand, Operand*) {
  OWindow* w = DrawingWindow();
  std::optional<TwidRect> box;
  {
    DisplayLock lock(w);
    // The box is copied under the lock, so the error and the building of the tuple can happen
    // after its release.
    if (auto* focus = static_cast<FieldData*>(w->focus_field)) box = focus->box;
  }
  if (!box) ExecError("%s line %d, currentfield  - no current field", operand->file, operand->line);
  RV tuple = Protect(MakeTuple());
  for (int32_t edge : {box->left, box->top, box->right, box->bottom}) AppendValue(tuple, MakeInteger(edge));
  return Unprotect1(tuple);
}

RV GetFieldFocusNode(Operand*, Operand*) {
  OWindow* w = DrawingWindow();
  DisplayLock lock(w);
  FieldValue* field = FieldOfRecord(w, static_cast<FieldData*>(w->focus_field));
  // Integer 0 tells the script that no field value belongs to the focus.
  return field ? static_cast<RV>(field) : MakeInteger(0);
}

// A field not shown in the current window is left as it is; the window thread gives the
// field the caret.
RV SetFieldFocusNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  if (argument->type != FIELD_RV) ExecError("%s line %d, SetFieldFocus requires field", operand->file, operand->line);
  FieldValue* field = AsField(argument);
  // A field without a record ends the run, while one that has a record but isn't shown in this
  // window is passed over below.
  if (!field->record) ExecError("%s line %d, SetFieldFocus null pointer", operand->file, operand->line);
  OWindow* w = DrawingWindow();
  DisplayItem* item;
  {
    DisplayLock lock(w);
    // A field that already has the focus returns here too, so no second caret request is sent.
    if (!ShowsField(w, field) || w->focus_field == field->record) return UnitValue;
    FocusField(w, field->record);
    item = ItemOfField(w, field->record);
  }
  // The request goes out after the lock is released, so a window thread that needs the lock to
  // answer isn't blocked by this one.
  if (w->hwnd) SendFieldCaret(w, item);
  return UnitValue;
}

void RegisterFieldValues() {
  static bool registered = false;
  // Repeated calls do nothing, which keeps the root marker from being added twice.
  if (registered) return;
  registered = true;
  RegisterFieldCollection();
  AddRootMarker(MarkSentFields);
  SetValuePrinter(FIELD_RV, PrintField);
}

FieldValue* SentField(int32_t id) {
  // Identifiers start at 1: with three fields sent, 3 finds index 2, while 0 and 4 give null.
  if (id < 1 || id > static_cast<int32_t>(sent_fields.size())) return nullptr;
  return sent_fields[static_cast<size_t>(id - 1)];
}
