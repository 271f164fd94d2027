// Opening the database, the current entity, and records read and written as tuples by
// their DDS.
#include <cstring>
#include <string>
#include <vector>

#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/database/databasebuiltins.h"
#include "zov/database/recordpacking.h"
#include "zov/database/session.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Carries out the database builtins of a script: each node evaluates or ignores its operand,
// checks the shape of the value, then works on the one shared database set. Put, putr, putback and
// check go through BuildForPut, which packs the whole record into a local buffer before the
// database is asked to write. Row and nextrow share RowArguments for their checks and unpack the
// record they read by the same DDS rules. A malformed argument ends the script through
// RefuseOperand, so code after a check may rely on the types it tested.
bool IsTupleOf(RV value, int32_t order) { return value->type == TUPLE_RV && AsTuple(value)->order == order; }

RV Item(RV tuple, int32_t index) { return ItemValue(tuple, index); }

// A record built from (DDS, tuple[, address]) with the put family's checks.
struct BuiltRecord {
  // Full capacity and zeroed, because PackRecord writes fields at their places but leaves header,
  // alignment gaps and tail as it finds them.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kRecordCapacity, 0);
  uint32_t length = 0;
  KeyType keyType = {};
  // Empty when the values fit the DDS. When it holds text, length is still 0 and the bytes are not
  // a usable record.
  std::string mismatch;
};

// The checks of put, putr, putback and check in their order, then the record.
BuiltRecord BuildForPut(RV arguments, const Operand* operand, int32_t order, bool mismatchReported) {
  // The order is tested before any Item call, since the items exist only once the value is known
  // to be a tuple of that order.
  if (!IsTupleOf(arguments, order)) RefuseOperand(operand, "put/putback requires tuple of order 2/3");
  RV dds = Item(arguments, 0);
  RV values = Item(arguments, 1);
  if (dds->type != TUPLE_RV || values->type != TUPLE_RV) {
    RefuseOperand(operand, "put/putback requires tuple of form (tuple_rv, tuple_rv)");
  }
  CheckDdsHead(dds, operand, "DDS order < 2");
  // The third item is read only for order 3; a pair has none.
  if (order == 3 && Item(arguments, 2)->type != REF_RV) RefuseOperand(operand, "put/putback requires ref as 3rd arg");
  // Only the pair forms are barred during a walk. Putback may run inside one, as it names an
  // existing address.
  if (order == 2 && WalkRunning()) RefuseOperand(operand, "put can not be called in map");
  BuiltRecord record;
  // Must follow CheckDdsHead, which proves that the first item is a string.
  record.keyType = KeyTypeOf(Item(dds, 0));
  record.mismatch = PackRecord(dds, values, operand, record.bytes.data(), record.length, mismatchReported);
  return record;
}

// The DDS and the address (or address variable) of row and nextrow, checked.
RV RowArguments(Operand* operand) {
  RV arguments = EvalOperand(operand);
  if (!IsTupleOf(arguments, 2)) RefuseOperand(operand, "row requires tuple of order 2");
  if (Item(arguments, 0)->type != TUPLE_RV || Item(arguments, 1)->type != REF_RV) {
    RefuseOperand(operand, "Row requires tuple of form (tuple_rv, ref_rv)");
  }
  CheckDdsHead(Item(arguments, 0), operand, "DDS order < 2");
  // A search that finds nothing answers address 0, so passing its result on unchecked stops here.
  if (IntegerOf(Item(arguments, 1)) == 0) RefuseOperand(operand, "row given address zero");
  return arguments;
}

}  // namespace

// The answer is an empty string on success, otherwise the text of what went wrong; a failed
// opening does not end the script.
RV OpenTarvoNode(Operand*, Operand*) { return MakeString(OpenDatabase(TarvoDatabase()).c_str()); }

RV CloseTarvoNode(Operand*, Operand*) {
  CloseDatabase(TarvoDatabase());
  return UnitValue;
}

RV GetEntityNode(Operand* operand, Operand*) {
  // The value is not used, but evaluating it keeps any side effects of the operand.
  EvalOperand(operand);
  return MakeStringN(reinterpret_cast<const char*>(TarvoDatabase().entity), 4);
}

// A value shorter than four characters is blank-padded: a NUL inside the entity would end
// every key built with it early.
RV SetEntityNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (value->type == STRING_RV) {
    bytes = reinterpret_cast<const uint8_t*>(StringText(value));
    // A string counts up to its first NUL, so the padding below replaces whatever follows it.
    length = static_cast<int32_t>(strnlen(StringText(value), static_cast<size_t>(StringLength(value))));
  } else if (value->type == BYTE_RV) {
    bytes = AsByte(value)->data;
    length = AsByte(value)->length;
  } else {
    RefuseOperand(operand, "setentity requires string");
  }
  uint8_t* entity = TarvoDatabase().entity;
  // Longer values are cut: "HJ012" gives "HJ01", while "X" gives "X" and three blanks.
  for (int32_t i = 0; i < 4; ++i) entity[i] = i < length ? bytes[i] : ' ';
  return UnitValue;
}

RV IsA34Node(Operand*, Operand*) { return MakeInteger(TarvoDatabase().variant == Variant::A34 ? 1 : 0); }

RV RowNode(Operand* operand, Operand*) {
  // Pairs with the Pop below, so no return may be placed between them.
  RV arguments = Protect(RowArguments(operand));
  std::vector<uint8_t> record(kRecordCapacity);
  // With false the record at the given address itself is read; nextrow passes true to step on from
  // it.
  ReadNextRow(TarvoDatabase(), record.data(), AddressOf(Item(arguments, 1)), false);
  RV row = UnpackRecord(Item(arguments, 0), record.data(), operand);
  Pop();
  return row;
}

RV NextRowNode(Operand* operand, Operand*) {
  RV arguments = Protect(RowArguments(operand));
  std::vector<uint8_t> record(kRecordCapacity);
  const uint32_t next = ReadNextRow(TarvoDatabase(), record.data(), AddressOf(Item(arguments, 1)), true);
  // Stores the new address in the caller's tuple, which shares the element with the variable it
  // was made of. That is how a loop over nextrow (dds, p) advances p; at the end p becomes 0.
  TupleItem(arguments, 1)->held = MakeInteger(static_cast<int32_t>(next));
  // With no next record the buffer holds nothing to unpack, so the row is an empty tuple.
  RV row = next == 0 ? MakeTuple() : UnpackRecord(Item(arguments, 0), record.data(), operand);
  Pop();
  return row;
}

RV SuccAddressNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  Database& db = TarvoDatabase();
  // A bare ref steps to the next record of any type; the pair form below limits the step to one
  // key type.
  if (arguments->type == REF_RV) return MakeInteger(static_cast<int32_t>(SuccAddress(db, AddressOf(arguments))));
  if (!IsTupleOf(arguments, 2) || Item(arguments, 0)->type != REF_RV || Item(arguments, 1)->type != STRING_RV) {
    RefuseOperand(operand, "succrow requires (ref, string) or ref");
  }
  // The KeyType is a temporary, but it lives until the whole expression ends, so its text is valid
  // during the call.
  return MakeInteger(static_cast<int32_t>(SuccAddress(db, AddressOf(Item(arguments, 0)), KeyTypeOf(Item(arguments, 1)).text)));
}

RV PutNode(Operand* operand, Operand*) {
  BuiltRecord record = BuildForPut(EvalOperand(operand), operand, 2, false);
  AppendRecord(TarvoDatabase(), record.bytes.data(), record.length, record.keyType.text);
  return UnitValue;
}

RV PutRNode(Operand* operand, Operand*) {
  BuiltRecord record = BuildForPut(EvalOperand(operand), operand, 2, false);
  return MakeInteger(static_cast<int32_t>(AppendRecord(TarvoDatabase(), record.bytes.data(), record.length, record.keyType.text)));
}

RV PutBackNode(Operand* operand, Operand*) {
  // Kept in a variable because the address is still needed after the record is built.
  RV arguments = EvalOperand(operand);
  BuiltRecord record = BuildForPut(arguments, operand, 3, false);
  RewriteRecord(TarvoDatabase(), record.bytes.data(), record.length, record.keyType.text, AddressOf(Item(arguments, 2)));
  return UnitValue;
}

RV CheckNode(Operand* operand, Operand*) {
  // Only a value of the wrong type comes back as text. A malformed DDS still ends the script, and
  // nothing is written to the database.
  BuiltRecord record = BuildForPut(EvalOperand(operand), operand, 2, true);
  return MakeString(record.mismatch.c_str());
}

RV NextNode(Operand*, Operand*) { return UnitValue; }

// Appended at the end pointer under the lock, without an index entry.
RV NewRecordNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (!IsTupleOf(arguments, 2)) RefuseOperand(operand, "newrecord requires tuple of order 2");
  RV dds = Item(arguments, 0);
  RV values = Item(arguments, 1);
  if (dds->type != TUPLE_RV || values->type != TUPLE_RV) RefuseOperand(operand, "newrecord requires tuple of form (tuple, tuple)");
  CheckDdsHead(dds, operand, "newrecord DDS order < 2");
  std::vector<uint8_t> record(kRecordCapacity, 0);
  uint32_t length = 0;
  // The answer can be dropped: with false, a mismatch ends the script instead of returning text.
  PackRecord(dds, values, operand, record.data(), length, false);
  const uint32_t address =
      AppendRecord(TarvoDatabase(), record.data(), length, KeyTypeOf(Item(dds, 0)).text, false);

  RV result = Protect(MakeTuple());
  // Read after the append, because PackRecord leaves entity and key type blank and they are in the
  // buffer only afterwards. The pair has the form addbtree takes.
  AppendValue(result, MakeStringN(reinterpret_cast<const char*>(record.data() + kKeyOffset), kKeySize));
  AppendValue(result, MakeInteger(static_cast<int32_t>(address)));
  return Unprotect1(result);
}
