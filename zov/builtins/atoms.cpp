// The atom table. Names are kept in a balanced tree in byte order (names given in sorted
// order cost no more than any other), and a table from number to name grows by 1024
// entries at a time. Names live outside the value heap until atomreset.
#include "zov/builtins/atoms.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

constexpr size_t kTableGrowth = 1024;

struct AtomTable {
  std::map<std::string, int32_t> numbers;
  std::vector<const std::string*> names{nullptr};  // slot 0 names no atom
};

AtomTable& Atoms() {
  static AtomTable table;
  return table;
}

}  // namespace

RV AtomNode(Operand* operand, Operand*) {
  RV name = EvalOperand(operand);
  if (name->type != STRING_RV) ExecError("%s line %d, atom requires string", operand->file, operand->line);
  AtomTable& atoms = Atoms();
  auto [entry, isNew] = atoms.numbers.try_emplace(StringText(name), 0);
  if (isNew) {
    if (atoms.names.size() == atoms.names.capacity()) {
      size_t capacity = atoms.names.capacity() - atoms.names.capacity() % kTableGrowth + kTableGrowth;
      try {
        atoms.names.reserve(capacity);
      } catch (const std::bad_alloc&) {
        atoms.numbers.erase(entry);
        ExecError("%s line %d, atom cannot allocate table size %d", operand->file, operand->line,
                  static_cast<int32_t>(capacity));
      }
    }
    entry->second = static_cast<int32_t>(atoms.names.size());
    atoms.names.push_back(&entry->first);
  }
  return MakeInteger(entry->second);
}

RV AtomNameNode(Operand* operand, Operand*) {
  RV number = EvalOperand(operand);
  if (number->type != REF_RV) ExecError("%s line %d, atomname requires ref value", operand->file, operand->line);
  int32_t n = IntegerOf(number);
  const AtomTable& atoms = Atoms();
  if (n < 1 || static_cast<size_t>(n) >= atoms.names.size())
    ExecError("%s line %d, atomname: invalid arg %d", operand->file, operand->line, n);
  const std::string& text = *atoms.names[static_cast<size_t>(n)];
  return MakeStringN(text.data(), static_cast<int32_t>(text.size()));
}

RV AtomResetNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  AtomTable& atoms = Atoms();
  atoms.numbers.clear();
  atoms.names.assign(1, nullptr);
  atoms.names.shrink_to_fit();
  return UnitValue;
}
