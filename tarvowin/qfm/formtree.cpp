// Nodes, node type names and state numbers of the compiled form.
#include "tarvowin/qfm/formtree.h"

#include <algorithm>

#include "common/failure.h"

// Builds the nodes of the form tree, names their type codes and hands out state numbers. A node is
// a chain of cells with the type code in the first car and one operand in each following car; an
// integer literal is the exception. State numbers index the shared tables, which are all zero
// until ResetStateTables fills in the defaults, so the reset has to come before states are used.
StateTables stateTables;

namespace {

struct NodeTypeEntry {
  int32_t type;
  const char* name;
};

// The codes have gaps, such as 66 and 68, so the table is searched by code and not indexed by it.
constexpr NodeTypeEntry kNodeTypeNames[] = {
    {1, "t_undef"},    {2, "t_ref"},      {3, "t_num"},       {4, "t_str"},       {5, "t_tru"},
    {6, "t_fnr"},      {7, "t_fnn"},      {8, "t_fns"},       {9, "t_def"},       {10, "t_ext"},
    {11, "t_doc"},     {12, "t_rec"},     {13, "t_hor"},      {14, "t_ver"},      {15, "t_xyc"},
    {16, "t_for"},     {17, "t_plus"},    {18, "t_minus"},    {19, "t_times"},    {20, "t_divide"},
    {21, "t_reflit"},  {22, "t_ident"},   {23, "t_field"},    {24, "t_font"},     {25, "t_check"},
    {26, "t_import"},  {27, "t_numlit"},  {28, "t_ass"},      {29, "t_title"},    {30, "t_string"},
    {31, "t_intval"},  {32, "t_ls"},      {33, "t_le"},       {34, "t_gt"},       {35, "t_ge"},
    {36, "t_eq"},      {37, "t_ne"},      {38, "t_or"},       {39, "t_and"},      {40, "t_if"},
    {41, "t_line"},    {42, "t_bitmap"},  {43, "t_sum"},      {44, "t_scale"},    {45, "t_color"},
    {46, "t_rect"},    {47, "t_view3d"},  {48, "t_cat"},      {49, "t_strent"},   {50, "t_strlit"},
    {51, "t_fnap"},    {52, "t_view"},    {53, "t_print"},    {54, "t_client"},   {55, "t_condex"},
    {56, "t_reserved"}, {57, "t_opengl"}, {58, "t_drawing"},  {59, "t_rectyp"},   {60, "t_entry"},
    {61, "t_action"},  {62, "t_state"},   {63, "t_refent"},   {64, "t_routine"},  {65, "t_rtap"},
    {67, "t_at"},      {69, "t_decimals"}, {75, "t_rem"},     {77, "t_dec3"},     {79, "t_dec4"},
    {82, "t_bitand"},  {83, "t_bitor"},   {87, "t_keypad"},   {88, "t_background"}, {89, "t_zoom"},
    {90, "t_notes"},   {91, "t_image"},   {93, "t_fontw"},    {94, "t_barcode"},  {98, "t_titleup"},
    {100, "t_retitle"}, {101, "t_colorit"}, {102, "t_rgb"},
};

// Both the last number given out and the count of states so far; entry 0 of the tables belongs to
// no state.
int32_t lastState = 0;

}  // namespace

const char* NodeTypeName(int32_t type) {
  for (const NodeTypeEntry& entry : kNodeTypeNames)
    if (entry.type == type) return entry.name;
  return "???";
}

// A null operand still gets its cell, so later operands keep their positions. MakeNode(t_plus, {a,
// b}) gives the three-cell list (17 a b).
ConsCell* MakeNode(int32_t type, std::initializer_list<void*> operands) {
  ConsCell* node = Cons(IntegerWord(type), nullptr);
  ConsCell* last = node;
  for (void* operand : operands) {
    ConsCell* cell = Cons(operand, nullptr);
    last->cdr = cell;
    last = cell;
  }
  return node;
}

// The cdr holds a number, not a pointer, so code that walks nodes as lists must check for this
// type before following it.
ConsCell* NewReflit(int32_t value) { return Cons(IntegerWord(t_reflit), IntegerWord(value)); }

int32_t NodeType(const ConsCell* node) { return WordInteger(car(node)); }

// Valid only for a node made by NewReflit; on other nodes the cdr is a pointer to the first
// operand's cell.
int32_t ReflitValue(const ConsCell* node) { return WordInteger(node->cdr); }

void ResetStateTables() {
  std::fill(std::begin(stateTables.identifier), std::end(stateTables.identifier), nullptr);
  std::fill(std::begin(stateTables.authority), std::end(stateTables.authority), 3);
  std::fill(std::begin(stateTables.maxAuthority), std::end(stateTables.maxAuthority), 10);
  std::fill(std::begin(stateTables.setup), std::end(stateTables.setup), 0);
  // Numbering restarts together with the tables, so new states meet default entries and not those
  // of an earlier form.
  lastState = 0;
}

int32_t NewState() {
  // Tested before the increment: with 2998 given out the call still returns 2999, and the next one
  // ends the client, so an index never reaches 3000.
  if (lastState == kStateCount - 1) FatalError("Too many states");
  return ++lastState;
}

int32_t CurrentState() { return lastState; }
