// Index searches: the first and last entry of a key, the next entry of the same key, and
// the next entry of the same key type.
#include <string>

#include "common/dbfiles/layout.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/database/databasebuiltins.h"
#include "zov/database/session.h"

using namespace dbfiles;

namespace {

[[noreturn]] void Refuse(const Operand* operand, const char* keyword, const char* what) {
  ExecError("%s line %d, %s requires %s", operand->file, operand->line, keyword, what);
}

// The arguments of a search: a tuple of two whose second element has the given type.
RV SearchArguments(Operand* operand, const char* keyword, int32_t secondType, const char* form) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) Refuse(operand, keyword, "tuple of order 2");
  if (ItemValue(arguments, 0)->type != STRING_RV || ItemValue(arguments, 1)->type != secondType) {
    Refuse(operand, keyword, form);
  }
  return arguments;
}

// (key, address) of the first or last entry of the key made from (key type, text).
RV Search(Operand* operand, const char* keyword, uint32_t (*search)(Database&, const uint8_t*)) {
  RV arguments = SearchArguments(operand, keyword, STRING_RV, "tuple of form (string_rv, string_rv)");
  Database& db = TarvoDatabase();
  const std::string text(StringText(ItemValue(arguments, 1)));
  uint8_t key[kKeySize + 1];
  MakeKey(db, key, KeyTypeOf(ItemValue(arguments, 0)).text, text.c_str());
  const uint32_t address = search(db, key);
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeStringN(reinterpret_cast<const char*>(key), kKeySize));
  AppendValue(result, MakeInteger(static_cast<int32_t>(address)));
  return Unprotect1(result);
}

}  // namespace

RV FirstNode(Operand* operand, Operand*) { return Search(operand, "first", FirstEqual); }

RV FindNode(Operand* operand, Operand*) { return Search(operand, "find", LastEqual); }

RV SuccNode(Operand* operand, Operand*) {
  RV arguments = Protect(SearchArguments(operand, "succ", REF_RV, "tuple of form (string_rv, ref_rv)"));
  Database& db = TarvoDatabase();
  uint8_t key[kKeySize + 1];
  KeyFromString(ItemValue(arguments, 0), key);
  const uint32_t next = NextInKeyType(db, key, AddressOf(ItemValue(arguments, 1)));
  TupleItem(arguments, 1)->held = MakeInteger(static_cast<int32_t>(next));
  TupleItem(arguments, 0)->held = MakeString(LastFoundKey(db).c_str());
  Pop();
  return UnitValue;
}

RV LikeNode(Operand* operand, Operand*) {
  RV arguments = Protect(SearchArguments(operand, "like", REF_RV, "tuple of form (string_rv, ref_rv)"));
  uint8_t key[kKeySize + 1];
  KeyFromString(ItemValue(arguments, 0), key);
  const uint32_t next = NextEqual(TarvoDatabase(), key, AddressOf(ItemValue(arguments, 1)));
  TupleItem(arguments, 1)->held = MakeInteger(static_cast<int32_t>(next));
  Pop();
  return UnitValue;
}
