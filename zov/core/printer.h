// The value printer: how a value reaches the current output.
#pragma once
#include "zov/core/value.h"

// Prints a value other than the unit value.
void PrintShownValue(RV value);
// The unit value, which loops and sequences print after most passes, writes nothing; that
// test is inline so that those passes make no call.
inline void PrintValue(RV value) {
  if (value && value->type != DUMMY_RV) PrintShownValue(value);
}

// Printing of value types made outside the core (dates, graphics, images, fields,
// windows) is registered by the module that owns the type.
using ValuePrinter = void (*)(RV value);
void SetValuePrinter(int32_t type, ValuePrinter printer);
