// Run-time value constructors, tuple operations, the protect stack and saved environments.
#include "zov/core/value.h"

#include <array>
#include <cstring>
#include <vector>

#include "common/bufstream.h"
#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/huge_pages.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/openstreams.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"

// Creates run-time values as typed blocks on the collected heap and keeps the stacks of roots that
// hold them alive. A tuple's slots hold either plain values or Lv cells, and lie behind its record
// or in a block of their own; a plain slot becomes a cell once something needs to share or address
// the element. An allocation may collect, so a value known only to a C++ local is pushed on the
// protect stack before the next one and popped in matching order. Code after an ExecError call
// relies on it not returning.
RV UnitValue = nullptr;
Binding* CurrentEnvironment = nullptr;
ContiguousStack<RV> ProtectStack;
ContiguousStack<Binding*> SavedEnvironments;
FrameStack Frames;

namespace {


// Sets the type word only. The caller must fill the other fields before the next allocation, when
// the collector may look at them. A size above the default leaves room for bytes behind the
// record.
template <typename Record>
Record* NewValue(int32_t type, int32_t size = sizeof(Record)) {
  auto* value = static_cast<Record*>(Alloc(size));
  value->type = type;
  return value;
}

// The name is padded to ten columns for most types; the text spells the type constant.
struct TypeNames {
  const char* name;
  const char* text;
};

// Indexed directly by type code, so an entry's position matters. Entry 0 doubles as the answer for
// codes outside the range.
const TypeNames kTypeNames[ARRAY_RV + 1] = {
    {"unknown   ", "UNDEFINED_RV"},
    {"numeric   ", "NUM_RV"},       {"integer   ", "REF_RV"},     {"string    ", "STRING_RV"},
    {"tuple     ", "TUPLE_RV"},     {"lambda    ", "LAMBDA_RV"},  {"lv        ", "LV_RV"},
    {"dummy     ", "DUMMY_RV"},     {"primitive ", "PRIMITIVE_RV"}, {"file      ", "FILE_RV"},
    {"coord     ", "COORD_RV"},     {"absco     ", "ABSCO_RV"},   {"rect      ", "RECT_RV"},
    {"bitmap    ", "BITMAP_RV"},    {"pen       ", "PEN_RV"},     {"brush     ", "BRUSH_RV"},
    {"font      ", "FONT_RV"},      {"textcolour", "TEXTCOLOUR_RV"}, {"res       ", "RES_RV"},
    {"date      ", "DATE_RV"},      {"time      ", "TIME_RV"},    {"field     ", "FIELD_RV"},
    {"menu      ", "MENU_RV"},      {"line      ", "LINE_RV"},    {"filemap   ", "FILEMAP_RV"},
    {"byte      ", "BYTE_RV"},      {"gif       ", "GIF_RV"},     {"tga       ", "TGA_RV"},
    {"tiff      ", "TIFF_RV"},      {"pict      ", "PICT_RV"},    {"jpeg      ", "JPEG_RV"},
    {"png       ", "PNG_RV"},       {"wemf      ", "WEMF_RV"},    {"pcx       ", "PCX_RV"},
    {"pgm       ", "PGM_RV"},       {"bmp       ", "BMP_RV"},     {"abscale   ", "ABSCALE_RV"},
    {"scale     ", "SCALE_RV"},     {"unknown   ", "UNDEFINED_RV"}, {"child     ", "UNDEFINED_RV"},
    {"pbar      ", "UNDEFINED_RV"}, {"btree     ", "UNDEFINED_RV"}, {"semaphore ", "UNDEFINED_RV"},
    {"pipe      ", "UNDEFINED_RV"}, {"zip       ", "UNDEFINED_RV"}, {"unknown   ", "UNDEFINED_RV"},
    {"polygon   ", "UNDEFINED_RV"}, {"ellispe   ", "UNDEFINED_RV"}, {"unknown   ", "UNDEFINED_RV"},
    {"unknown   ", "UNDEFINED_RV"}, {"emf       ", "EMF_RV"},     {"control   ", "CONTROL_RV"},
    {"roundrect ", "ROUNDRECT_RV"}, {"emfdc     ", "EMFDC_RV"},   {"hicon     ", "ICON_RV"},
    {"undef     ", "UNDEF_RV"},     {"unknown   ", "PDF_RV"},     {"integer64 ", "I64_RV"},
    {"cam       ", "CAM_RV"},       {"sharedmemory", "SHAREDMEMORY_RV"}, {"ssl       ", "SSL_RV"},
    {"b64tree   ", "B64TREE_RV"},   {"unknown   ", "UNDEFINED_RV"},
};

const TypeNames& NamesOf(int32_t type) {
  // The upper bound is strict, so ARRAY_RV itself reads entry 0, as do 0 and negative codes.
  return kTypeNames[(type >= 1 && type < ARRAY_RV) ? type : 0];
}

// Writes the low byte first whatever the machine's byte order, and needs no alignment: 58 becomes
// 58, 0, 0, 0.
void WriteBmpWord(uint8_t* at, uint32_t word) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

void WriteBmpHalf(uint8_t* at, uint16_t half) {
  at[0] = static_cast<uint8_t>(half);
  at[1] = static_cast<uint8_t>(half >> 8);
}

}  // namespace

const char* TypeName(int32_t type) { return NamesOf(type).name; }
const char* GetTypeText(int32_t type) { return NamesOf(type).text; }

// Must run before anything returns UnitValue, which is null until then.
void MakeUnitValue() { UnitValue = MakeDummy(); }

RV MakeNumeric(double number) {
  auto* v = NewValue<NumericValue>(NUM_RV);
  v->number = number;
  return v;
}

// Allocates a new block even for small numbers, so its field can be changed without affecting
// another value. IntegerResult gives no such freedom.
RV MakeInteger(int32_t integer) {
  auto* v = NewValue<IntegerValue>(REF_RV);
  v->integer = integer;
  return v;
}

namespace {

// A shared integer carries the header of a permanent block, so the collector and every
// check for compile-time values treat it as one. The table is constant data: a write to
// a shared integer faults at once instead of changing every result that shares it.
struct SharedInteger {
  BlockHeader header;
  IntegerValue value;
};
// No padding: the value starts right after its header, where HeaderOf looks for it.
static_assert(sizeof(SharedInteger) == sizeof(BlockHeader) + sizeof(IntegerValue));
constexpr int32_t kSmallestShared = -256;
constexpr int32_t kLargestShared = 4095;
// 4095 + 256 + 1 gives 4352 entries, zero included.
constexpr int32_t kSharedCount = kLargestShared - kSmallestShared + 1;

// Built at compile time. Entry i holds i - 256, and the size in each header counts the header as
// well as the value.
constexpr std::array<SharedInteger, kSharedCount> kSharedIntegers = [] {
  std::array<SharedInteger, kSharedCount> table{};
  for (int32_t i = 0; i < kSharedCount; i++)
    table[i] = {{sizeof(IntegerValue) + kCountedHeaderSize, kPermanentMark}, {{REF_RV}, kSmallestShared + i}};
  return table;
}();

}  // namespace

RV IntegerResult(int32_t integer) {
  if (integer < kSmallestShared || integer > kLargestShared) return MakeInteger(integer);
  // The cast only fits the result type; the caller must not write through it. Number 7 is entry
  // 263, while 4096 has already gone to the heap above.
  return const_cast<IntegerValue*>(&kSharedIntegers[integer - kSmallestShared].value);
}

RV MakeInteger64(int64_t number) {
  auto* v = NewValue<Integer64Value>(I64_RV);
  v->number = number;
  return v;
}

// Dates and times share the integer record and differ from integers only in the type word.
RV MakeDate(int32_t dayNumber) {
  auto* v = NewValue<IntegerValue>(DATE_RV);
  v->integer = dayNumber;
  return v;
}

RV MakeTime(int32_t seconds) {
  auto* v = NewValue<IntegerValue>(TIME_RV);
  v->integer = seconds;
  return v;
}

// Writes the terminator but not the text, which the caller must fill in. The length is not stored:
// it is recovered from the block size, so that size must be exactly the record, the text and one
// byte.
RV NewStringBlock(int32_t length) {
  RV v = NewValue<Value>(STRING_RV, static_cast<int32_t>(sizeof(Value)) + length + 1);
  StringText(v)[length] = 0;
  return v;
}

// The block is allocated before the copy, so text that points into a heap value must be kept alive
// by the caller. With length 0 the text is not read and may be null.
RV MakeStringN(const char* text, int32_t length) {
  RV v = NewStringBlock(length);
  if (length > 0) memcpy(StringText(v), text, static_cast<size_t>(length));
  return v;
}

RV MakeString(const char* text) { return MakeStringN(text, static_cast<int32_t>(strlen(text))); }

RV MakeByte(const void* bytes, int32_t length) {
  auto* v = NewValue<ByteValue>(BYTE_RV, static_cast<int32_t>(sizeof(ByteValue)) + length);
  v->length = length;
  // The bytes lie behind the record in the same block, so data is never freed on its own.
  v->data = reinterpret_cast<uint8_t*>(v + 1);
  if (length > 0) memcpy(v->data, bytes, static_cast<size_t>(length));
  return v;
}

RV MakeTuple() {
  auto* v = NewValue<TupleValue>(TUPLE_RV);
  v->order = 0;
  // Null slots mean no room at all; the first append allocates some.
  v->slots = nullptr;
  return v;
}

namespace {

// The most slots a tuple's room may have, so that twice the bytes they take fit a block size.
constexpr int32_t kMostRoom = (INT32_MAX - kCountedHeaderSize) / static_cast<int32_t>(sizeof(RV)) / 2 - 2;

}  // namespace

// Capacity is only room: the order starts at 0 and elements arrive through AppendPassed. Reserving
// the final size spares the moves.
RV MakeTupleWithRoom(int32_t capacity) {
  if (capacity == 0) return MakeTuple();
  if (capacity > kMostRoom) ExecError("Tuple of order %d is too large", capacity);
  auto* v = NewValue<TupleValue>(TUPLE_RV, static_cast<int32_t>(sizeof(TupleValue) + sizeof(RV) * capacity));
  v->order = 0;
  // Slots that start right behind the record are how TupleCapacity and GrowSlots know they belong
  // to this block.
  v->slots = reinterpret_cast<RV*>(v + 1);
  return v;
}

RV NewLambdaBlock() {
  auto* v = NewValue<LambdaValue>(LAMBDA_RV);
  // Null fields leave nothing stray to follow if a collection comes before the caller fills the
  // lambda in.
  v->names = nullptr;
  v->body = nullptr;
  v->environment = nullptr;
  return v;
}

Lv MakeLv(RV held) {
  // The held value may be known only to the caller's local, and the allocation below may collect
  // it.
  Protect(held);
  auto* v = NewValue<LvValue>(LV_RV);
  v->held = held;
  Pop();
  return v;
}

RV MakeDummy() { return NewValue<Value>(DUMMY_RV); }
RV MakeUndef() { return NewValue<Value>(UNDEF_RV); }

RV MakePrimitive(PrimitiveFunction function) {
  auto* v = NewValue<PrimitiveValue>(PRIMITIVE_RV);
  v->function = function;
  return v;
}

RV MakeRes(RV carried) {
  // A null carried value is allowed; then nothing is pushed, and nothing may be popped below.
  if (carried) Protect(carried);
  auto* v = NewValue<ResValue>(RES_RV);
  v->carried = carried;
  if (carried) Pop();
  return v;
}

RV MakeArray(int32_t count) {
  auto* v = NewValue<ArrayValue>(ARRAY_RV, static_cast<int32_t>(sizeof(ArrayValue) + sizeof(Lv) * count));
  v->count = count;
  Lv* slots = ArraySlots(v);
  // Cleared at once, so that a partly filled array holds no stray pointers.
  for (int32_t i = 0; i < count; i++) slots[i] = nullptr;
  return v;
}

RV MakeBitmap(int32_t width, int32_t height) {
  // Rows are rounded up to a multiple of 4 bytes: width 1 needs 3 and takes 4, width 3 needs 9 and
  // takes 12, width 4 fits 12 exactly.
  int32_t rowSize = 4 * ((3 * width + 3) / 4);
  int32_t imageSize = rowSize * height;
  int32_t length = imageSize + 54;
  auto* v = NewValue<ByteValue>(BMP_RV, static_cast<int32_t>(sizeof(ByteValue)) + length);
  v->length = length;
  v->data = reinterpret_cast<uint8_t*>(v + 1);
  uint8_t* h = v->data;
  // Header fields not written below stay 0, among them the compression field, where 0 means
  // uncompressed.
  memset(h, 0, static_cast<size_t>(length));
  h[0] = 'B';
  h[1] = 'M';
  WriteBmpWord(h + 2, static_cast<uint32_t>(length));
  // Pixels start after the 14-byte file header and the 40-byte information header.
  WriteBmpWord(h + 10, 54);
  WriteBmpWord(h + 14, 40);
  WriteBmpWord(h + 18, static_cast<uint32_t>(width));
  WriteBmpWord(h + 22, static_cast<uint32_t>(height));
  // One colour plane, then 24 bits for each pixel.
  WriteBmpHalf(h + 26, 1);
  WriteBmpHalf(h + 28, 24);
  // This field leaves out the row padding: it is 3 for a single pixel, although 4 bytes are
  // stored.
  WriteBmpWord(h + 34, static_cast<uint32_t>(width * height * 3));
  // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
  WriteBmpWord(h + 38, 2835);
  WriteBmpWord(h + 42, 2835);
  // Every pixel is white; only the padding at the end of each row stays 0.
  for (int32_t row = 0; row < height; row++) memset(h + 54 + row * rowSize, 255, static_cast<size_t>(width) * 3);
  return v;
}

RV MakeFile(BufStream* stream) {
  auto* v = NewValue<FileValue>(FILE_RV);
  v->stream = stream;
  v->current = 0;
  v->xml = XmlFilterState{};
  KeepOpenStream(stream);
  return v;
}

RV MakeInputFile(const char* name) { return MakeFile(BufOpenRead(name)); }
RV MakeAppendFile(const char* name) { return MakeFile(BufOpenAppend(name)); }

// Answers a file value on success and a string with the error name on failure, so callers must
// look at the type.
RV MakeOutputFile(const char* name) {
  BufStream* stream = BufCreate(name);
  if (stream && !stream->failed) return MakeFile(stream);
  // Read before the stream is closed, since closing may change the last error.
  const char* error = LastErrorName();
  if (stream) BufClose(stream);
  return MakeString(error);
}

// Reverses the size sum of NewStringBlock, so NULs inside the text count and the terminator does
// not.
int32_t StringLength(RV string) {
  return RequestedSize(string) - static_cast<int32_t>(sizeof(Value)) - 1;
}

int32_t HexToInt(const char* text) {
  size_t length = strlen(text);
  // Only the last eight digits fit in 32 bits; those before them are dropped.
  const char* digit = length > 8 ? text + length - 8 : text;
  // Unsigned arithmetic lets FFFFFFFF build up without signed overflow and become -1 in the final
  // cast.
  uint32_t value = 0;
  for (; *digit; digit++) {
    int c = static_cast<unsigned char>(*digit);
    int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
    // An upper-case A is 65, so taking away 55 gives 10; 1a becomes 1 * 16 + 10 = 26.
    int32_t d = c > '9' ? upper - 55 : c - '0';
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

int32_t CompareN(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    // Bytes from 0x80 up count as negative and sort before ASCII, whatever the platform's plain
    // char does.
    signed char x = static_cast<signed char>(a[i]);
    signed char y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// Returns the element's cell, making one on first request and storing it in the slot so that later
// calls get the same cell. The index is not checked here.
Lv ElementCell(RV tuple, int32_t index) {
  RV slot = ElementSlot(tuple, index);
  if (slot->type == LV_RV) return AsLv(slot);
  // Protecting the tuple is enough: the old value stays reachable through its slot, and MakeLv
  // protects it too.
  Protect(tuple);
  Lv cell = MakeLv(slot);
  Pop();
  AsTuple(tuple)->slots[index] = cell;
  return cell;
}

void SetElement(RV tuple, int32_t index, RV value) {
  RV slot = ElementSlot(tuple, index);
  if (slot->type == LV_RV) {
    // Writing into the existing cell lets every tuple that shares it see the new value.
    AsLv(slot)->held = value;
  } else if (value->type == LV_RV) {  // an Lv as a value, which only a cell may hold
    Protect(tuple);
    Lv cell = MakeLv(value);
    Pop();
    AsTuple(tuple)->slots[index] = cell;
  } else {
    AsTuple(tuple)->slots[index] = value;
  }
}

namespace {

void CheckIndex(RV tuple, int32_t index) {
  int32_t order = TupleOrder(tuple);
  // Valid indexes run from 0 to order - 1, so an empty tuple refuses them all.
  if (index < 0 || index >= order) ExecError("Tuple order %d applied to %d", order, index);
}

}  // namespace

// Reads the element without making a cell, unlike TupleItem.
RV ItemValue(RV tuple, int32_t index) {
  CheckIndex(tuple, index);
  return ElementValue(tuple, index);
}

// May allocate, since a plain slot is turned into a cell; the tuple keeps that cell afterwards.
Lv TupleItem(RV tuple, int32_t index) {
  CheckIndex(tuple, index);
  return ElementCell(tuple, index);
}

namespace {

// The slots the tuple has room for: those after its record, or its own block's.
int32_t TupleCapacity(TupleValue* tuple) {
  if (!tuple->slots) return 0;
  bool inRecord = tuple->slots == reinterpret_cast<RV*>(tuple + 1);
  // Room in the record is what its block holds beyond the record; otherwise the slots have a block
  // whose whole size counts. With 8-byte pointers, 16 bytes are room for two.
  int32_t bytes = inRecord ? RequestedSize(tuple) - static_cast<int32_t>(sizeof(TupleValue)) : RequestedSize(tuple->slots);
  return bytes / static_cast<int32_t>(sizeof(RV));
}

// Moves the slots of a full tuple to a block of twice the room. The old block, when the
// slots had one, is the tuple's alone and goes back to the heap at once.
[[gnu::noinline]] void GrowSlots(TupleValue* tuple) {
  constexpr int32_t kFirstRoom = 4;
  int32_t capacity = TupleCapacity(tuple);
  // Checked before doubling, so that the new byte count still fits a block size.
  if (capacity > kMostRoom) ExecError("Tuple of order %d is too large", tuple->order + 1);
  // Room of 0 or 1 becomes 4; from 2 on it doubles, to 4, 8, 16.
  int32_t room = capacity < kFirstRoom / 2 ? kFirstRoom : 2 * capacity;
  // This may collect, so the caller must keep the tuple reachable. The old slots stay attached
  // until their contents are copied.
  auto* slots = static_cast<RV*>(Alloc(room * static_cast<int32_t>(sizeof(RV))));
  RV* old = tuple->slots;
  if (tuple->order > 0) memcpy(slots, old, sizeof(RV) * static_cast<size_t>(tuple->order));
  tuple->slots = slots;
  // Slots inside the record are part of the tuple's own block and must not be freed separately.
  if (old && old != reinterpret_cast<RV*>(tuple + 1)) GcFree(old);
}

}  // namespace

// Stores the passed value as it is, so an Lv becomes the element's cell. Growing may allocate:
// both arguments must already be reachable.
void AppendPassed(RV tuple, RV passed) {
  TupleValue* t = AsTuple(tuple);
  if (t->order == TupleCapacity(t)) GrowSlots(t);
  t->slots[t->order++] = passed;
}

// Changes the tuple in place and adopts the given cell, so later writes to that cell show in the
// tuple.
RV AugTuple(RV tuple, RV lv) {
  if (tuple->type != TUPLE_RV) ExecError("aug applied to non tuple");
  if (lv->type != LV_RV) ExecError("aug 2nd arg not LV");
  Protect(tuple);
  Protect(lv);
  AppendPassed(tuple, lv);
  return Unprotect2(tuple);
}

RV AuTuple(RV tuple, RV lv, const char* file, int32_t line) {
  if (tuple->type != TUPLE_RV) ExecError("%s line %d, au applied to non tuple", file, line);
  if (lv->type != LV_RV) ExecError("%s line %d, au 2nd arg not LV", file, line);
  Protect(tuple);
  Protect(lv);
  // Room for one more than the source means the appends below never move the slots.
  RV result = Protect(MakeTupleWithRoom(TupleOrder(tuple) + 1));
  // Asking for the cell converts plain slots of the source, so both tuples end up sharing cells.
  // That may allocate, which is why the result is protected.
  for (ElementRef element : ElementsOf(tuple)) AppendPassed(result, element.Cell());
  AppendPassed(result, lv);
  return Unprotect3(result);
}

namespace {

struct Removal {
  RV tuple;
  int32_t index;
};
// The removals made while steady walks run, oldest first.
std::vector<Removal> removals;
// While this is 0 removals are not recorded, so the list cannot grow without a walk to read it.
int32_t steadyWalks = 0;

}  // namespace

// Starts at the current end of the list, so removals made before this walk do not move it.
SteadyWalk::SteadyWalk(RV tuple) : tuple_(tuple), noted_(removals.size()) { steadyWalks++; }

SteadyWalk::~SteadyWalk() {
  // Other walks still hold positions in the list, so only the last one to end may clear it.
  if (--steadyWalks == 0) removals.clear();
}

void SteadyWalk::Next() {
  // Replays new removals in order, since each index refers to the tuple as it stood then. At
  // position 2, removing index 0 steps back to 1, and the increment lands on 2, the element that
  // was at 3. A removal beyond the position changes nothing.
  for (; noted_ < removals.size(); noted_++)
    if (removals[noted_].tuple == tuple_ && removals[noted_].index <= at_) at_--;
  at_++;
}

// The index must be valid, as it is not checked here. The room is kept for later appends, and the
// returned value is no longer held by the tuple, so a caller that allocates must protect it.
RV RemoveElement(RV tuple, int32_t index) {
  if (steadyWalks > 0) removals.push_back({tuple, index});
  TupleValue* t = AsTuple(tuple);
  // Read before the move overwrites the slot.
  RV removed = ElementValue(tuple, index);
  memmove(t->slots + index, t->slots + index + 1, sizeof(RV) * static_cast<size_t>(t->order - index - 1));
  t->order--;
  return removed;
}

void AppendValue(RV tuple, RV value) {
  Protect(tuple);
  // An Lv as a value goes in a cell of its own: a slot holds an Lv only as the element's cell.
  if (value->type == LV_RV) value = MakeLv(value);
  // Pushed after any wrapping, so that the new cell itself survives if the slots have to grow.
  Protect(value);
  AppendPassed(tuple, value);
  Pop();
  Pop();
}

void ProtectStackUnderflow() { ExecError("Pop - stack underflow"); }
void StackTooDeep() { FatalError("Protect stack too deep"); }

int32_t ProtectDepth() { return ProtectStack.Depth(); }

void ForEachProtected(void (*visit)(RV value)) { ProtectStack.ForEachFromTop(visit); }

// Prints from the top down, each value on a new line, and leaves the stack as it was.
void DumpStack() {
  ProtectStack.ForEachFromTop([](RV value) {
    WriteOutputText("\r\n");
    WriteOutputText("Stack Dump: ");
    PrintValue(value);
  });
  WriteOutputText("\r\n");
}

static RV StackDumpPrimitive(RV) {
  DumpStack();
  return UnitValue;
}

RV MakeStackDumpPrimitive() { return MakePrimitive(StackDumpPrimitive); }

void ForEachSavedEnvironment(void (*visit)(Binding* environment)) { SavedEnvironments.ForEachFromTop(visit); }

FrameBinding* FrameStack::TakeFirst() {
  // Deeper than the native stack lets scripts recurse with a few parameters a call; a
  // deeper run binds the rest on the heap. Pages are resident only once used.
  constexpr size_t kFrameStackSize = 2 * platform::kHugePageSize;
  // The range is asked for once only. Later calls, including those after a failed attempt, answer
  // null.
  if (reserved_) return nullptr;
  reserved_ = true;
  void* range = platform::ReserveHugePageRange(kFrameStackSize);
  if (!range || !platform::CommitSmallPages(range, kFrameStackSize)) return nullptr;
  base_ = top_ = static_cast<FrameBinding*>(range);
  end_ = base_ + kFrameStackSize / sizeof(FrameBinding);
  // Hands out the first binding and leaves top_ on the next free one.
  return top_++;
}

// Anything but a tuple gives an empty list. The vector is not a root: its values stay valid only
// while the tuple or another root holds them.
std::vector<RV> TupleElements(RV tuple) {
  std::vector<RV> elements;
  if (tuple->type != TUPLE_RV) return elements;
  for (ElementRef element : ElementsOf(tuple)) elements.push_back(element.Value());
  return elements;
}
