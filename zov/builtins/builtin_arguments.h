// Taking apart the argument of a builtin whose operand is a tuple of fixed order, for the
// file, folder and registry builtins: each element's value read out at once, before the next
// allocation may run a collection.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// Ends the run with "<file> line <n>, <message>" of the operand's place.
[[noreturn]] void ArgumentError(Operand* operand, const char* message);

// The elements of the operand's value, which must be a tuple of exactly order elements
// (ends the run with order_message otherwise).
std::vector<RV> TupleArguments(Operand* operand, int32_t order, const char* order_message);

// The value when it is a tuple of one of the type lists' lengths with elements of those
// types (0 accepts any type); else null.
RV Shaped(RV value, std::initializer_list<std::initializer_list<int32_t>> shapes);

// The operand's value as an integer; ends the run with message for any other type.
int32_t IntegerArgument(Operand* operand, const char* message);

// The text of a string value as the system calls take it: up to its first NUL byte.
std::string StringOf(RV string);

// The operand's value as a string; ends the run with message for any other type.
std::string StringArgument(Operand* operand, const char* message);
