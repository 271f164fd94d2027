// The field builtin and the printing of field values: into a window as an input-field
// item on the window's field list, or to a remote viewer as a field command line whose
// identifier the viewer gives back with the field's new text.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

struct FieldValue;

RV FieldNode(Operand* operand, Operand*);

// Registers the printer of field values and teaches the collector about them.
void RegisterFieldValues();

// The field whose viewer line carried this identifier in this run; null for any other.
FieldValue* SentField(int32_t id);
