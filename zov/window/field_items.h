// Field values (type 21): the input fields a script binds to its variables, and each
// window's list of the fields it shows, which the collector keeps alive.
#pragma once
#include <cstdint>

#include "zov/core/value.h"
#include "zov/window/display_list.h"

// Title and variable are values the collector follows; next links the window's field list.
struct FieldValue : Value {
  RV title;     // a string
  Lv variable;  // the bound variable's cell
  int32_t x, y, width, justification;
  const char* face;  // the window's font face when the field was made (interned)
  double font_size;  // the window's font size then
  int32_t enter_command;  // the seventh element; -1 without one
  FieldValue* next;       // next field of the window's field list
  FieldData* record;      // the record of its display item; null until shown
  int32_t sent_id;        // the identifier its viewer line carried; 0 until sent
};

inline FieldValue* AsField(RV v) { return static_cast<FieldValue*>(v); }

// Puts a shown field at the head of the window's field list; a field shown again moves to
// the head. Takes the display lock.
void LinkField(OWindow* w, FieldValue* field);
// Takes the field whose record this is off the window's list and forgets its record; the
// caller holds the display lock.
void UnlinkFieldOfRecord(OWindow* w, const FieldData* record);
// The field of the window's list whose record this is; null when none. The caller holds
// the display lock.
FieldValue* FieldOfRecord(OWindow* w, const FieldData* record);
// The field is on the window's list; the caller holds the display lock.
bool ShowsField(OWindow* w, const FieldValue* field);

// Teaches the collector field values and the windows' field lists.
void RegisterFieldCollection();
