// The field builtins and the printing of field values: into a window as an input-field
// item on the window's field list, or to a remote viewer as a field command line whose
// identifier the viewer gives back with the field's new text. A shown field is redrawn
// with its variable's text, and takes or gives up the keyboard focus.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

struct FieldValue;

RV FieldNode(Operand* operand, Operand*);
RV InvalidateNode(Operand* operand, Operand*);
RV CurrentFieldNode(Operand* operand, Operand*);
RV GetFieldFocusNode(Operand* operand, Operand*);
RV SetFieldFocusNode(Operand* operand, Operand*);

// Registers the printer of field values and teaches the collector about them.
void RegisterFieldValues();

// The field whose viewer line carried this identifier in this run; null for any other.
FieldValue* SentField(int32_t id);
