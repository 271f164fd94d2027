// The record layout state of the compile.
#include "tarvowin/qfm/recordlayout.h"

#include "tarvowin/qfm/compileerror.h"
#include "tarvowin/qfm/clientlists.h"
#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/lexer.h"
#include "tarvowin/qfm/scopes.h"

namespace {

constexpr int32_t kKeyStart = 10;
constexpr int32_t kBodyStart = 60;

int32_t counter = 0;
bool keyFlag = false;
uint32_t pendingDisplayFlags = 0;
int32_t recordCounter = 0;
QfmIdentifier* record = nullptr;
ConsCell* fieldListTail = nullptr;

}  // namespace

void ResetRecordLayout() {
  counter = 0;
  keyFlag = false;
  pendingDisplayFlags = 0;
}

// The name is defined while the key flag is still off and the counter has not yet moved to 10, so
// the record itself is not taken for a key field; the fields defined after it are.
void BeginRecord(QfmIdentifier* name, uint32_t attributes) {
  recordCounter++;
  const int32_t state = NewState();
  DefineIdentifier(name, t_rec, 0, 0, 0);
  EnterScope();
  stateTables.identifier[state] = name;
  keyFlag = true;
  counter = kKeyStart;
  record = name;
  record->flags |= attributes;
}

void EndKeyLine() { keyFlag = false; }

void StartBodyFields() {
  if (counter < kBodyStart) counter = kBodyStart;
}

void EndRecord(QfmIdentifier* name) {
  name->size = counter;
  LeaveScope();
  counter = 0;
  // LeaveScope keeps the names in the trees, so the field tree can still be handed over here.
  // Clearing depth 1 lets the next record use the same field names again.
  name->fields = new IdentifierTree(std::move(ScopeTree(1)));
  ScopeTree(1).clear();
  name->state = CurrentState();
}

void ReserveRecord() {
  recordCounter++;
  NewState();
  ClearPendingComment();
}

void SetPendingDisplayFlag(uint32_t flag) { pendingDisplayFlags = flag; }

void DefineIdentifier(QfmIdentifier* identifier, int32_t kind, int32_t size, int32_t displaySize, int32_t decimals) {
  if (identifier->kind != t_undef) CompileError("%.64s redefined", identifier->name);
  if (kind == t_ref || kind == t_num) counter = (counter + 1) & ~1;
  identifier->kind = kind;
  identifier->size = size;
  identifier->displaySize = displaySize;
  identifier->decimals = decimals;
  identifier->description = TakePendingComment();
  identifier->flags |= pendingDisplayFlags | (keyFlag ? uint32_t{kFieldInKey} : 0u);
  identifier->offset = counter;
  if (keyFlag && counter != kKeyStart) record->flags |= kRecordKeyOfSeveralFields;
  identifier->recordNumber = recordCounter;
  counter += size;
}

// The group is defined after its members, so its size has been counted twice. With a text of 3 at
// 60 and a num of 8 at 64, the counter stands at 72; defining the 11-byte group there moves it to
// 83, and this puts the group at 61 and the counter back at 72.
void PlaceGroup(QfmIdentifier* group) {
  counter -= group->size;
  group->offset -= group->size;
}

void NewNode(QfmIdentifier* field) {
  ConsCell* node = Cons(MakeNode(t_field, {field, nullptr, nullptr, nullptr, nullptr, nullptr}), nullptr);
  // The tail may still belong to the previous record's list, so a record without a body starts
  // afresh.
  if (record->body == nullptr) fieldListTail = nullptr;
  record->body = ListAppendTail(record->body, node, &fieldListTail);
}
