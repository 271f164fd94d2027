// The value printer: how a value reaches the current output.
#pragma once
#include "zov/core/value.h"

void PrintValue(RV value);

// Printing of value types made outside the core (dates, graphics, images, fields,
// windows) is registered by the module that owns the type.
using ValuePrinter = void (*)(RV value);
void SetValuePrinter(int32_t type, ValuePrinter printer);
