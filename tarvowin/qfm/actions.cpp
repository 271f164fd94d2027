// The grammar actions: they define identifiers, lay out records, hand out state numbers,
// build the nodes of expressions and statements, value the few expressions that must be
// known while the form compiles, and report compile errors. Most actions only build a node
// from some of their right-hand values, or give an attribute its bit: those are tables.
#include "tarvowin/qfm/actions.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "common/memory.h"
#include "tarvowin/qfm/clientlists.h"
#include "tarvowin/qfm/compile.h"
#include "tarvowin/qfm/compileerror.h"
#include "tarvowin/qfm/expressionvalues.h"
#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/lexer.h"
#include "tarvowin/qfm/recordlayout.h"
#include "tarvowin/qfm/scopes.h"
#include "tarvowin/qfm/source.h"

namespace {

// Longest text kept of an import name and of a string literal.
constexpr size_t kImportLimit = 79;
constexpr size_t kStringLimit = 255;
// The word of a field placement written with "::", and the mark of one written with "?".
constexpr int32_t kValuePlacement = 0x8000;
constexpr int32_t kSearchPlacement = 1;

// Actions that build (type operand ...) from right-hand values: each operand names its
// value by position ($1 is 1); 0 stands for an operand left out.
struct NodeAction {
  // Tables are searched before the switch in Special, so a number listed here never reaches a case
  // there.
  int32_t action;
  int32_t type;
  // Unused places stay 0 and are not read past count; a 0 within count still makes a cell, holding
  // null.
  int8_t operands[6];
  int8_t count;
};

// For a difference, row 43 takes $1 and $3 and skips the operator between them. Rows 126 and 127
// both build three operands, the third null in the first, so later operands keep their places.
// t_color, by contrast, has one operand or three, depending on the rule.
constexpr NodeAction kNodeActions[] = {
    {41, t_rgb, {3, 5, 7}, 3},       {42, t_plus, {1, 3}, 2},        {43, t_minus, {1, 3}, 2},
    {44, t_cat, {1, 3}, 2},          {45, t_at, {1, 3}, 2},          {46, t_times, {1, 3}, 2},
    {47, t_divide, {1, 3}, 2},       {48, t_rem, {1, 3}, 2},         {50, t_ident, {1, 2}, 2},
    {53, t_sum, {2, 3, 4}, 3},       {56, t_lv, {2, 3}, 2},          {57, t_or, {1, 3}, 2},
    {58, t_bitor, {1, 3}, 2},        {59, t_and, {1, 3}, 2},         {60, t_bitand, {1, 3}, 2},
    {61, t_ls, {1, 3}, 2},           {62, t_le, {1, 3}, 2},          {63, t_gt, {1, 3}, 2},
    {64, t_ge, {1, 3}, 2},           {65, t_eq, {1, 3}, 2},          {66, t_ne, {1, 3}, 2},
    {67, t_condex, {1, 3, 5}, 3},    {88, t_intval, {2}, 1},         {90, t_xyc, {1, 3, 4}, 3},
    {94, t_font, {2, 3}, 2},         {95, t_fontw, {2, 3, 4}, 3},    {110, t_if, {2, 4, 5}, 3},
    {113, t_ass, {1, 3}, 2},         {114, t_title, {2}, 1},         {115, t_titleup, {2}, 1},
    {116, t_retitle, {2}, 1},        {117, t_dec3, {2}, 1},          {118, t_dec4, {2}, 1},
    {119, t_print, {2}, 1},          {120, t_entry, {2}, 1},         {123, t_width, {2}, 1},
    {124, t_string, {1, 2, 3}, 3},   {126, t_line, {2, 4, 0}, 3},    {127, t_line, {2, 4, 6}, 3},
    {128, t_scale, {2}, 1},          {129, t_zoom, {2}, 1},          {130, t_bitmap, {2, 3, 5}, 3},
    {131, t_barcode, {2, 3, 5}, 3},  {132, t_image, {2, 3, 5}, 3},   {133, t_color, {2, 4, 6}, 3},
    {134, t_color, {2}, 1},          {135, t_colorit, {2}, 1},       {136, t_background, {2, 4, 6}, 3},
    {137, t_rect, {2, 4, 0, 5}, 4},  {138, t_rect, {2, 4, 6, 7}, 4}, {139, t_view, {2, 3, 5}, 3},
    {140, t_view3d, {2, 4}, 2},      {141, t_client, {2, 4}, 2},     {142, t_opengl, {2, 4}, 2},
    {143, t_drawing, {2, 3, 5}, 3},  {144, t_action, {2, 3, 4}, 3},  {145, t_notes, {2, 3, 4}, 3},
    {146, t_rightclick, {2, 3}, 2},  {147, t_help, {2, 3}, 2},       {148, t_windowname, {2}, 1},
    {156, t_field, {2, 3, 0, 0, 0, 0}, 6},                           {215, t_keypad, {2, 3}, 2},
    {217, t_decimals, {2}, 1},
};

// Attribute words: each attribute gives its bit, the lists OR them together, and an
// empty list is 0. The view directions are small numbers ORed into the same word.
struct AttributeBit {
  int32_t action;
  uint32_t bit;
};

// A bit has a meaning only within its own list: 0x40 is action 29 for a field and 165 for a
// placement. Actions 168 to 172 hold 0x80 with a number from 1 to 5 in the low bits, which 159 to
// 161 also use, so two of them in one list merge: 0x81 | 0x82 is 0x83.
constexpr AttributeBit kAttributeBits[] = {
    // Records.
    {17, 0x8}, {18, 0x200}, {19, 0x8000}, {20, 0x10000}, {21, 0x20000}, {22, 0x40000}, {23, 0x80000},
    {24, 0x400000}, {25, 0x10000000}, {26, 0x8000000},
    // Fields.
    {29, 0x40}, {30, 0x80}, {31, 0x100}, {32, 0x2000}, {33, 0x100000}, {34, 0x200000}, {35, 0x800000},
    {36, 0x20000000}, {37, 0x1000000}, {38, 0x2000000}, {39, 0}, {40, 0x80000000},
    // Placements.
    {159, 0x1}, {160, 0x2}, {161, 0x4}, {162, 0x8}, {163, 0x10}, {164, 0x20}, {165, 0x40}, {166, 0x80},
    {167, 0x80}, {168, 0x81}, {169, 0x82}, {170, 0x83}, {171, 0x84}, {172, 0x85}, {173, 0x100},
    {174, 0x200}, {175, 0x400}, {176, 0x800}, {177, 0x1000}, {178, 0x2000}, {179, 0x4000},
    {180, 0x10000}, {181, 0x20000}, {182, 0x40000}, {183, 0x80000}, {184, 0x100000}, {185, 0x200000},
    {186, 0x400000}, {187, 0x800000}, {188, 0x1000000}, {189, 0x2000000}, {190, 0x4000000},
    {191, 0x8000000}, {192, 0x10000000}, {193, 0x20000000}, {194, 0x40000000}, {195, 0x80000000},
    // Spelling and rectangles.
    {198, 1}, {201, 0x800}, {202, 0x10000}, {203, 0x20000},
};

constexpr int32_t kEmptyAttributeLists[] = {15, 27, 157, 196, 199};
// Joining is a plain OR, so order and repeats make no difference: 0x80 and 0x100 give 0x180.
constexpr int32_t kAttributeListJoins[] = {16, 28, 158, 197, 200};

// The display sizes that stand for a kind of field: the size, and the flag the field takes.
struct DisplayWord {
  int32_t action;
  int32_t size;
  uint32_t flag;
};
// Such a word yields two things: the size goes back to the parser as the rule's value, while the
// flag is left pending. Action 76 returns 11 and sets kFieldDate pending; actions 74 and 75 set
// the pending flag back to 0.
constexpr DisplayWord kDisplayWords[] = {
    {76, 11, kFieldDate}, {77, 2, kFieldTruth}, {78, 5, kFieldTime}, {79, 5, kFieldColour}};

// The document or record being compiled, and the direction of the last position that
// named one.
QfmIdentifier* currentDefinition = nullptr;
// Written only by Direction. Action 91 reads it to repeat the previous direction, and it is 0
// until a position has named one.
int32_t lastDirection = 0;

template <typename T>
T* Pointer(QfmValue value) {
  // Nothing marks what a stack word holds, so the caller must ask for the type the grammar rule
  // put there; a wrong one is not detected.
  return reinterpret_cast<T*>(value.word);
}
void* Word(QfmValue value) { return reinterpret_cast<void*>(value.word); }
// Keeps the low 32 bits, which is enough for sizes, literals and attribute words.
int32_t Integer(QfmValue value) { return static_cast<int32_t>(value.word); }
QfmValue Value(const void* pointer) { return {reinterpret_cast<intptr_t>(pointer)}; }
QfmValue Number(int64_t number) { return {static_cast<intptr_t>(number)}; }

// Must not return: callers carry on as if the check had passed, and have no fallback value of
// their own.
[[noreturn]] void Error(const char* message) {
  CompileError("?Line %ld, Error %s\n", static_cast<long>(QfmLine()), message);
}

[[noreturn]] void Undefined(const char* name) {
  CompileError("?Line %ld, Undefined identifier: %s\n", static_cast<long>(QfmLine()), name);
}

// The tables are short and searched from the start; the result points into the constant table, or
// is null when no row has the action.
template <typename Table>
const auto* Find(const Table& table, int32_t action) {
  const auto* found = std::find_if(std::begin(table), std::end(table), [&](const auto& row) { return row.action == action; });
  return found == std::end(table) ? nullptr : found;
}

// Takes an array of exactly five, so adding a list to the tables above means changing this bound
// too.
bool Contains(const int32_t (&actions)[5], int32_t action) {
  return std::find(std::begin(actions), std::end(actions), action) != std::end(actions);
}

// Makes the head cell with the type, then links one cell per operand at the tail, so operands keep
// the order of the row. The rule must supply as many values as the highest position named, since
// the count is not checked.
QfmValue BuildNode(const NodeAction& row, const QfmValue* values) {
  ConsCell* node = MakeNode(row.type, {});
  ConsCell* last = node;
  for (int8_t i = 0; i < row.count; i++) {
    // Positions start at 1 and the array at 0, so $3 is values[2].
    void* operand = row.operands[i] == 0 ? nullptr : Word(values[row.operands[i] - 1]);
    last->cdr = Cons(operand, nullptr);
    last = static_cast<ConsCell*>(last->cdr);
  }
  return Value(node);
}

// A string literal's text without its quotes, at most limit characters, in compiler memory.
char* Unquoted(const char* literal, size_t limit) {
  std::string_view text(literal);
  // Text too short to hold two quotes becomes empty; without the test, size() - 2 would wrap
  // around. "abc" in quotes has 5 characters, of which the middle 3 are kept.
  text = text.size() < 2 ? std::string_view() : text.substr(1, text.size() - 2);
  // The view has no terminating zero of its own, so it goes through a string before being copied.
  return StrDup(std::string(text.substr(0, std::min(text.size(), limit))).c_str());
}

// from_chars ignores the locale, so the decimal sign is always a point. Text that does not begin
// with a number, or a number out of range, leaves 0.
double RealLiteral(const char* text) {
  double value = 0.0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

// A name in use: the innermost scope that has it, then the field trees of the records the
// current document takes as its parameters.
QfmIdentifier* NameInUse(const char* name) {
  // Runs down to depth 0, the root tree, so an inner name hides an outer one, and any scoped name
  // hides a record's field.
  for (int32_t depth = ScopeDepth(); depth >= 0; depth--)
    if (QfmIdentifier* found = FindIdentifier(ScopeTree(depth), name)) return found;
  if (currentDefinition != nullptr) {
    for (ConsCell* parameter = currentDefinition->parameters; parameter != nullptr;
         parameter = static_cast<ConsCell*>(parameter->cdr)) {
      // Each parameter is itself a list, built by action 85, with the record as its first element.
      auto* record = static_cast<QfmIdentifier*>(car(static_cast<ConsCell*>(parameter->car)));
      if (record->fields != nullptr)
        if (QfmIdentifier* found = FindIdentifier(*record->fields, name)) return found;
    }
  }
  // Does not return, which is why no value follows it.
  Undefined(name);
}

// The target of an assignment: a name of the root tree, else a name of the current depth
// (a new one keeps its value in its size).
QfmIdentifier* AssignmentTarget(const char* name) {
  // The root goes first here, the reverse of NameInUse. Depths between the root and the current
  // one are not tried, so a name known only there gets a new identifier at the current depth.
  if (QfmIdentifier* root = FindIdentifier(ScopeTree(0), name)) return root;
  return LookupIdentifier(ScopeTree(ScopeDepth()), name, true);
}

ConsCell* OneElementList(QfmValue value) { return Cons(Word(value), nullptr); }

// Walks the whole list to its end; the head stays the same unless the list was empty, when the new
// cell becomes the head.
QfmValue AppendToList(QfmValue list, QfmValue element) {
  return Value(ListAppend(Pointer<ConsCell>(list), OneElementList(element)));
}

// Field lines: define the field, take the line's attributes, append its node.
QfmValue FieldLine(QfmValue name, int32_t kind, int32_t size, int32_t displaySize, int32_t decimals,
                   QfmValue attributes) {
  QfmIdentifier* field = Pointer<QfmIdentifier>(name);
  DefineIdentifier(field, kind, size, displaySize, decimals);
  // Only the two numeric kinds are held to this; a text field may have display size 0.
  if ((kind == t_ref || kind == t_num) && displaySize <= 0) Error("Display size must be > 0");
  // ORed in, so flags already on the identifier stay.
  field->flags |= static_cast<uint32_t>(attributes.word);
  NewNode(field);
  // The size is the rule's value, so action 6 can add up a record's lines: a t_ref and a t_num
  // field make 4 + 8 = 12.
  return Number(size);
}

// A group is a text field with display size 0. PlaceGroup comes after the definition, which gives
// the group its size, and the node is added once the flags are complete.
QfmValue GroupLine(QfmValue name, int32_t size, QfmValue attributes) {
  QfmIdentifier* group = Pointer<QfmIdentifier>(name);
  DefineIdentifier(group, t_str, size, 0, 0);
  PlaceGroup(group);
  group->flags |= static_cast<uint32_t>(attributes.word) | kFieldGroup;
  NewNode(group);
  return Number(size);
}

// A placement of a field: the identifier's spelling word is its last placement's.
QfmValue Placement(QfmValue name, QfmValue spelling, std::initializer_list<void*> operands) {
  Pointer<QfmIdentifier>(name)->spelling = Integer(spelling);
  return Value(MakeNode(t_field, operands));
}

// Every direction passes through here, a repeated one too, so lastDirection is always that of the
// latest position.
QfmValue Direction(int32_t direction) {
  lastDirection = direction;
  return Value(NewReflit(direction));
}

// A document name may be defined once. Its state number is linked both ways, from the state table
// to the identifier and back. Scopes left from earlier definitions are cleared before a new one is
// opened, and action 82 closes that one when the body is complete. Setting currentDefinition is
// what lets NameInUse find fields of the parameter records.
void BeginDocument(QfmIdentifier* document, ConsCell* parameters) {
  if (document->kind != t_undef) Error("Doc name redefined");
  document->kind = t_doc;
  document->parameters = parameters;
  currentDefinition = document;
  const int32_t state = NewState();
  stateTables.identifier[state] = document;
  document->state = state;
  ClearInnerScopes();
  EnterScope();
}

// Unlike a document, a routine gets no state number and opens no scope here: action 204 enters a
// scope and 206 leaves one.
void BeginRoutine(QfmIdentifier* routine, ConsCell* parameters) {
  if (routine->kind != t_undef) Error("routine name redefined");
  routine->kind = t_routine;
  routine->parameters = parameters;
}

// The expression is valued now, while the form compiles, and only the resulting integer is kept in
// the identifier. It must therefore be one that IntVal can work out without a running form.
void Define(QfmIdentifier* name, const ConsCell* expression) {
  if (name->kind != t_undef) CompileError("define %.64s redefined", name->name);
  name->kind = t_ref;
  name->flags |= kDefineConstant;
  name->value = IntVal(expression);
}

// A call: the routine or function with its argument list after it.
ConsCell* Call(int32_t type, QfmValue name, QfmValue arguments) {
  // The arguments follow the name directly in the same list and are not nested: f(a, b) becomes
  // (type f a b). The first argument is thus operand 2, and a call without arguments ends after
  // the name.
  return Cons(IntegerWord(type), Cons(Word(name), Pointer<ConsCell>(arguments)));
}

// Handles the actions that change compiler state or need a check, along with simple ones that fit
// no table. v[0] is $1, so the indexes are one less than the grammar's positions.
QfmValue Special(int32_t action, const QfmValue* v) {
  switch (action) {
    case 0:
      ReportCompiledForm();
      return {};
    // Records.
    case 1:
      BeginRecord(Pointer<QfmIdentifier>(v[0]), static_cast<uint32_t>(v[1].word));
      return {};
    case 2:
      EndKeyLine();
      return {};
    case 3:
      EndRecord(Pointer<QfmIdentifier>(v[0]));
      return {};
    case 4:
      ReserveRecord();
      return {};
    case 5:
      StartBodyFields();
      return v[0];
    case 6:
      return Number(v[0].word + v[1].word);
    case 7:
      return GroupLine(v[0], Integer(v[3]), v[5]);
    case 8:
      return FieldLine(v[0], t_str, Integer(v[1]), Integer(v[2]), 0, v[3]);
    case 9:
      // A t_ref field takes 4 bytes and a t_num field 8, whatever $2 says.
      return FieldLine(v[0], t_ref, 4, Integer(v[2]), 0, v[3]);
    case 10:
      return FieldLine(v[0], t_num, 8, Integer(v[2]), Integer(v[3]), v[4]);
    case 11:
      return Value(LookupIdentifier(ScopeTree(ScopeDepth()), Pointer<char>(v[0]), true));
    case 12:
    case 73:
      return v[0];
    case 13:
    case 14:
      SetQfmContinuation(0);
      return {};
    case 72:
      return {};
    case 74:
      SetPendingDisplayFlag(0);
      return {};
    case 75:
      SetPendingDisplayFlag(0);
      return v[0];
    // Expressions.
    case 49:
    case 103:
      return v[1];
    case 51:
      return Value(NewReflit(Integer(v[0])));
    case 52:
      // The node holds a pointer to a boxed double, not the number itself, unlike an integer
      // literal.
      return Value(MakeNode(t_numlit, {NewDoubleCell(RealLiteral(Pointer<char>(v[0])))}));
    case 54: {
      // The record must already be in the root tree. Action 55 instead creates a missing name, so
      // a state can be mentioned before its document is compiled.
      QfmIdentifier* record = FindIdentifier(ScopeTree(0), Pointer<char>(v[1]));
      if (record == nullptr) Undefined(Pointer<char>(v[1]));
      return Value(MakeNode(t_rectyp, {record}));
    }
    case 55:
      return Value(MakeNode(t_state, {LookupIdentifier(ScopeTree(0), Pointer<char>(v[1]), true)}));
    case 68:
      return Value(Call(t_fnap, v[0], v[2]));
    case 69:
    case 83:
    case 96:
    case 102:
    case 104:
    case 111:
    case 150:
    case 154:
    case 207:
      // The empty value is a null pointer, which the list functions take as an empty list.
      return {};
    case 70:
      return Value(OneElementList(v[0]));
    case 71:
      return AppendToList(v[0], v[2]);
    case 80:
      return Value(NameInUse(Pointer<char>(v[0])));
    case 125:
      return Value(Unquoted(Pointer<char>(v[0]), kStringLimit));
    // Documents and statements.
    case 81:
      BeginDocument(Pointer<QfmIdentifier>(v[0]), Pointer<ConsCell>(v[1]));
      return {};
    case 82:
      Pointer<QfmIdentifier>(v[1])->body = Pointer<ConsCell>(v[8]);
      LeaveScope();
      return {};
    case 84:
      // Joins two lists, since action 85 already wraps each parameter in a list of its own;
      // AppendToList would nest it once more.
      return Value(ListAppend(Pointer<ConsCell>(v[0]), Pointer<ConsCell>(v[2])));
    case 85:
      // Gives ((a b c)): the inner list is one parameter, the outer one lets it be joined to
      // others.
      return Value(OneElementList(Value(Cons(Word(v[0]), Cons(Word(v[1]), Cons(Word(v[2]), nullptr))))));
    case 86:
    case 106:
      return Value(OneElementList(v[0]));
    case 87:
      return AppendToList(v[0], v[2]);
    case 89:
      return {};
    case 91:
      return Direction(lastDirection);
    case 92:
      return Direction(1);
    case 93:
      return Direction(0);
    case 97:
      return Value(Unquoted(Pointer<char>(v[1]), kImportLimit));
    case 98:
      // Absent parts are passed as null so that the later operands keep their places; the fifth is
      // the attribute word in all three forms.
      return Placement(v[0], v[4], {Word(v[0]), Word(v[1]), nullptr, nullptr, Word(v[3])});
    case 99:
      return Placement(v[0], v[5], {Word(v[0]), Word(v[1]), Word(v[2]), Word(v[3]), Word(v[4])});
    case 100:
      return Placement(v[0], v[6],
                       {Word(v[0]), Word(v[1]), Word(v[3]), Word(v[4]), Word(v[5]), IntegerWord(kSearchPlacement)});
    case 101:
      // Built without Placement, so the identifier's spelling word is left alone.
      return Value(MakeNode(t_field, {Word(v[0]), Word(v[1]), Word(v[3]), nullptr, IntegerWord(kValuePlacement)}));
    case 105:
    case 112:
    case 151:
      return v[1];
    case 107:
    case 204:
      EnterScope();
      return {};
    case 108:
      // The parts were resolved when their own rules were reduced, so the scope can be left before
      // the node is built.
      LeaveScope();
      return Value(MakeNode(t_for, {Word(v[2]), Word(v[4]), Word(v[6]), Word(v[8])}));
    case 109:
      return Value(AssignmentTarget(Pointer<char>(v[0])));
    case 121:
      return Value(NewReflit(1));
    case 122:
      return Value(NewReflit(0));
    case 149:
      // A routine must be defined above its first call. Function calls, action 68, have no such
      // check.
      if (Pointer<QfmIdentifier>(v[0])->kind != t_routine) Error("Identifier not a routine");
      return Value(Call(t_rtap, v[0], v[2]));
    case 155:
      // Puts the new element in front, so the list ends up in reverse: a, b, c give (c b a).
      return Value(Cons(Word(v[1]), Pointer<ConsCell>(v[0])));
    case 212:
      // The expression is valued at once and stored for the current state, so this must come after
      // BeginDocument has made that state.
      stateTables.authority[CurrentState()] = IntVal(Pointer<ConsCell>(v[1]));
      return {};
    case 213:
      stateTables.maxAuthority[CurrentState()] = IntVal(Pointer<ConsCell>(v[1]));
      return {};
    case 216:
      stateTables.setup[CurrentState()] = 1;
      return {};
    // Routines and defines.
    case 205:
      BeginRoutine(Pointer<QfmIdentifier>(v[0]), Pointer<ConsCell>(v[1]));
      return {};
    case 206:
      Pointer<QfmIdentifier>(v[1])->body = Pointer<ConsCell>(v[9]);
      LeaveScope();
      return {};
    case 208:
      return AppendToList(v[0], v[2]);
    case 209:
      return Value(OneElementList(v[0]));
    case 210: {
      QfmIdentifier* parameter = Pointer<QfmIdentifier>(v[0]);
      // A parameter given a size becomes text of that size, and the flag marks it as one belonging
      // to a routine.
      parameter->kind = t_str;
      parameter->size = Integer(v[1]);
      parameter->flags |= kRoutineTextParameter;
      return v[0];
    }
    case 211:
      Define(Pointer<QfmIdentifier>(v[1]), Pointer<ConsCell>(v[2]));
      return {};
    default:
      TabrixAssert(0);
      return {};
  }
}

}  // namespace

// Tries the tables in turn and leaves what remains to Special. The values are read in place during
// the call, so whatever must outlast it is stored in nodes or identifiers.
QfmValue QfmAction(int32_t action, std::initializer_list<QfmValue> values) {
  const QfmValue* v = values.begin();
  if (const NodeAction* row = Find(kNodeActions, action)) return BuildNode(*row, v);
  if (const AttributeBit* row = Find(kAttributeBits, action)) return Number(row->bit);
  if (Contains(kEmptyAttributeLists, action)) return {};
  if (Contains(kAttributeListJoins, action)) return Number(v[0].word | v[1].word);
  if (const DisplayWord* row = Find(kDisplayWords, action)) {
    SetPendingDisplayFlag(row->flag);
    return Number(row->size);
  }
  return Special(action, v);
}
