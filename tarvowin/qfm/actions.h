// The grammar actions: the parser calls QfmAction with the number of each rule it reduces
// that carries one, and the rule's right-hand values.
#pragma once
#include <cstdint>
#include <initializer_list>

// One entry of the parser's value stack: a number (an integer or attribute bits) or a
// pointer to an identifier, a node, a list or a text, as the rule decides.
struct QfmValue {
  intptr_t word = 0;
};

// The value of the rule's left-hand side. An action number the grammar does not have goes
// to the parser's assertion box and gives 0.
QfmValue QfmAction(int32_t action, std::initializer_list<QfmValue> values);
