// Ordered walks over the index: map and mapb over a key range of one key type, scan and
// scanb between whole keys. Each entry of the range is handed to the walk's lambda as
// (key, address); the lambda may ask to delete the record, end the walk, or walk again.
#include <cstring>
#include <string>

#include "common/dbfiles/layout.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/database/databasebuiltins.h"
#include "zov/database/session.h"

using namespace dbfiles;

namespace {

// The keys a walk compares with: the walk reads them at every step, so endmap ends the
// walk by changing them.
struct WalkKeys {
  uint8_t from[kKeySize + 1] = {};
  uint8_t to[kKeySize + 1] = {};
};

int32_t walks_running = 0;
RV current_lambda = nullptr;
WalkKeys* current_keys = nullptr;
bool delete_requested = false;

uint32_t VisitWalkEntry(const uint8_t* key, uint32_t address) {
  RV entry = Protect(MakeTuple());
  AppendValue(entry, MakeString(KeyText(key).c_str()));
  AppendValue(entry, MakeInteger(static_cast<int32_t>(address)));
  const bool savedRequest = delete_requested;
  delete_requested = false;
  ApplyValue(current_lambda, entry);
  Pop();
  uint32_t kept = address;
  if (delete_requested) {
    ZeroRecord(TarvoDatabase(), address);
    kept = 0;
  }
  delete_requested = savedRequest;
  return kept;
}

void RunWalk(WalkKeys& keys, RV lambda, bool backward) {
  RV savedLambda = current_lambda;
  WalkKeys* savedKeys = current_keys;
  Protect(lambda);
  current_lambda = lambda;
  current_keys = &keys;
  ++walks_running;
  MapRange(TarvoDatabase(), keys.from, keys.to, backward, VisitWalkEntry);
  --walks_running;
  current_lambda = savedLambda;
  current_keys = savedKeys;
  Pop();
}

// map and mapb: (key type, from text, to text, lambda), both keys of the current entity.
RV WalkKeyTypeRange(Operand* operand, const char* keyword, bool backward) {
  RV arguments = Protect(EvalOperand(operand));
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 4) {
    ExecError("%s line %d, %s requires tuple of order 4", operand->file, operand->line, keyword);
  }
  RV item[4];
  for (int32_t i = 0; i < 4; ++i) item[i] = ItemValue(arguments, i);
  if (item[0]->type != STRING_RV || item[1]->type != STRING_RV || item[2]->type != STRING_RV ||
      item[3]->type != LAMBDA_RV) {
    ExecError("%s line %d, %s requires tuple of form (string_rv, string_rv, string_rv, lambda_rv)",
              operand->file, operand->line, keyword);
  }
  const KeyType keyType = KeyTypeOf(item[0]);
  WalkKeys keys;
  const Database& db = TarvoDatabase();
  MakeKey(db, keys.from, keyType.text, std::string(StringText(item[1])).c_str());
  MakeKey(db, keys.to, keyType.text, std::string(StringText(item[2])).c_str());
  RunWalk(keys, item[3], backward);
  Pop();
  return UnitValue;
}

// scan and scanb: (from key, to key, lambda) with the keys as given.
RV WalkWholeKeys(Operand* operand, const char* keyword, bool backward) {
  RV arguments = Protect(EvalOperand(operand));
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 3) {
    ExecError("%s line %d, %s requires tuple of order 3", operand->file, operand->line, keyword);
  }
  RV item[3];
  for (int32_t i = 0; i < 3; ++i) item[i] = ItemValue(arguments, i);
  if (item[0]->type != STRING_RV || item[1]->type != STRING_RV || item[2]->type != LAMBDA_RV) {
    ExecError("%s line %d, %s requires tuple of form (string_rv, string_rv, lambda_rv)", operand->file,
              operand->line, keyword);
  }
  WalkKeys keys;
  KeyFromString(item[0], keys.from);
  KeyFromString(item[1], keys.to);
  RunWalk(keys, item[2], backward);
  Pop();
  return UnitValue;
}

}  // namespace

bool WalkRunning() { return walks_running > 0; }

RV MapNode(Operand* operand, Operand*) { return WalkKeyTypeRange(operand, "map", false); }
RV MapBNode(Operand* operand, Operand*) { return WalkKeyTypeRange(operand, "mapb", true); }
RV ScanNode(Operand* operand, Operand*) { return WalkWholeKeys(operand, "scan", false); }
RV ScanBNode(Operand* operand, Operand*) { return WalkWholeKeys(operand, "scanb", true); }

RV InMapNode(Operand*, Operand*) { return MakeInteger(walks_running); }

RV DeleteNode(Operand*, Operand*) {
  delete_requested = true;
  return UnitValue;
}

RV EndMapNode(Operand*, Operand*) {
  if (current_keys != nullptr) {
    std::memset(current_keys->from, 'z', kKeySize);
    std::memset(current_keys->to, 0, kKeySize);
  }
  return UnitValue;
}
