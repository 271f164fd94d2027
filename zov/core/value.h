// Run-time values of the Zov language: type codes, value records, constructors,
// tuple operations, the protect stack, the stack of saved environments and the frame stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/memory.h"

struct BufStream;
struct NameList;
struct Operand;
struct Symbol;

// Type codes: the first word of every value.
enum ValueType : int32_t {
  NUM_RV = 1, REF_RV = 2, STRING_RV = 3, TUPLE_RV = 4, LAMBDA_RV = 5, LV_RV = 6, DUMMY_RV = 7,
  PRIMITIVE_RV = 8, FILE_RV = 9, COORD_RV = 10, ABSCO_RV = 11, RECT_RV = 12, BITMAP_RV = 13,
  PEN_RV = 14, BRUSH_RV = 15, FONT_RV = 16, TEXTCOLOUR_RV = 17, RES_RV = 18, DATE_RV = 19,
  TIME_RV = 20, FIELD_RV = 21, MENU_RV = 22, LINE_RV = 23, FILEMAP_RV = 24, BYTE_RV = 25,
  GIF_RV = 26, TGA_RV = 27, TIFF_RV = 28, PICT_RV = 29, JPEG_RV = 30, PNG_RV = 31, WEMF_RV = 32,
  PCX_RV = 33, PGM_RV = 34, BMP_RV = 35, ABSCALE_RV = 36, SCALE_RV = 37, UNKNOWN38_RV = 38,
  CHILD_RV = 39, PBAR_RV = 40, BTREE_RV = 41, SEMAPHORE_RV = 42, PIPE_RV = 43, ZIP_RV = 44,
  UNKNOWN45_RV = 45, POLYGON_RV = 46, ELLIPSE_RV = 47, UNKNOWN48_RV = 48, FONTANGLE_RV = 49,
  EMF_RV = 50, CONTROL_RV = 51, ROUNDRECT_RV = 52, EMFDC_RV = 53, ICON_RV = 54, UNDEF_RV = 55,
  PDF_RV = 56, I64_RV = 57, CAM_RV = 58, SHAREDMEMORY_RV = 59, SSL_RV = 60, B64TREE_RV = 61,
  ARRAY_RV = 62,
};

struct Value {
  int32_t type;
};
using RV = Value*;

struct LvValue;
using Lv = LvValue*;

struct NumericValue : Value {
  double number;
};
// Integers, dates (day number) and times (seconds) share this layout.
struct IntegerValue : Value {
  int32_t integer;
};
struct Integer64Value : Value {
  int64_t number;
};
struct LvValue : Value {
  RV held;  // never null
};
// A tuple's elements lie in a slot array, a slot for each. A slot holds its element's
// value until the element is first handed out to a holder besides the tuple (a name bound
// to it, another tuple, lv, same, a builtin that keeps it); from then on it holds the Lv
// cell that all of them share, so a slot holds an Lv only as such a cell. A tuple made
// with room for its elements keeps the slots right after its record; one that outgrows
// that room moves them to a block of their own, which it alone holds. How many slots the
// room has follows from the size of the block they lie in (see TupleCapacity).
struct TupleValue : Value {
  int32_t order;
  RV* slots;  // null while the tuple has no room
};
// One binding of the environment chain; a heap block of its own without a type word.
struct Binding {
  Binding* next;
  Symbol* symbol;
  Lv lv;
};
struct LambdaValue : Value {
  NameList* names;
  Operand* body;
  Binding* environment;
};
using PrimitiveFunction = RV (*)(RV argument);
struct PrimitiveValue : Value {
  PrimitiveFunction function;
};
struct ResValue : Value {
  RV carried;  // may be null
};
// What the XML reader keeps for one file between calls: whether it has started on the
// file, and the characters its comment filter read past a '<' and still has to hand back.
struct XmlFilterState {
  int32_t started;
  int32_t held[3];
  int32_t heldCount;
  int32_t replay;  // index of the next held character to hand back
};
struct FileValue : Value {
  BufStream* stream;  // null once the file is closed
  // The text readers' shared look-ahead: the character looked at last and not consumed.
  int32_t current;
  XmlFilterState xml;
};
// A file mapped read-only whole (size 0 and a null view when it could not be opened).
struct FileMapValue : Value {
  uint32_t size;
  const void* view;
  intptr_t file;
  intptr_t mapping;
};
// Byte values and images: the bytes follow the record; data points at them.
struct ByteValue : Value {
  int32_t length;
  uint8_t* data;
};
// Ordered map (cam): a height-balanced tree of value-heap nodes of two links and two values.
struct CamNode {
  CamNode* first;   // smaller keys
  CamNode* second;  // larger keys
  RV key;
  RV data;
  int32_t height;  // of the subtree rooted here; a leaf has 1
};
struct CamValue : Value {
  CamNode* root;
};
// Word array: count slots follow the record, each an Lv or null.
struct ArrayValue : Value {
  int32_t count;
};

// The one permanent dummy value returned by forms without a result.
extern RV UnitValue;
void MakeUnitValue();

// Constructors. Every one may run a collection (see heap.h) before it returns.
RV MakeNumeric(double number);
RV MakeInteger(int32_t integer);
// An integer that is a result (of arithmetic, a comparison, a loop step) and so is never
// changed in place: a small one is shared from a read-only table instead of allocated, as
// most results are small counts, indexes and sizes. The only integer that is changed in
// place, the foreach counter, is made by MakeInteger; so is every literal's copy.
RV IntegerResult(int32_t integer);
RV MakeInteger64(int64_t number);
RV MakeString(const char* text);
RV MakeStringN(const char* text, int32_t length);
// A string of length characters for the caller to fill; its terminating NUL is written.
RV NewStringBlock(int32_t length);
RV MakeByte(const void* bytes, int32_t length);
RV MakeTuple();
RV NewLambdaBlock();
Lv MakeLv(RV held);
RV MakeDummy();
RV MakePrimitive(PrimitiveFunction function);
RV MakeRes(RV carried);
RV MakeDate(int32_t dayNumber);
RV MakeTime(int32_t seconds);
RV MakeUndef();
RV MakeArray(int32_t count);
// A file value over an open stream (output streams are kept open until closed).
RV MakeFile(BufStream* stream);
RV MakeInputFile(const char* name);
RV MakeAppendFile(const char* name);
// A file value, or the string ErrorName of the failure when the file cannot be created.
RV MakeOutputFile(const char* name);
// A white 24-bit BMP of the size in pixels (neither below 0, and small enough that its
// bytes fit a value).
RV MakeBitmap(int32_t width, int32_t height);

// Typed views of a value; the caller has checked the type code.
inline double NumericOf(RV v) { return static_cast<NumericValue*>(v)->number; }
inline int32_t IntegerOf(RV v) { return static_cast<IntegerValue*>(v)->integer; }
inline int64_t Integer64Of(RV v) { return static_cast<Integer64Value*>(v)->number; }
inline TupleValue* AsTuple(RV v) { return static_cast<TupleValue*>(v); }
inline LambdaValue* AsLambda(RV v) { return static_cast<LambdaValue*>(v); }
inline Lv AsLv(RV v) { return static_cast<Lv>(v); }
inline ByteValue* AsByte(RV v) { return static_cast<ByteValue*>(v); }
inline ArrayValue* AsArray(RV v) { return static_cast<ArrayValue*>(v); }
inline char* StringText(RV v) { return reinterpret_cast<char*>(v) + sizeof(Value); }
inline Lv* ArraySlots(ArrayValue* a) { return reinterpret_cast<Lv*>(a + 1); }

// Type names: the padded text of error messages and the text of gettype.
const char* TypeName(int32_t type);
const char* GetTypeText(int32_t type);

// A string's length comes from its block size, so strings may hold NUL bytes.
int32_t StringLength(RV string);
int32_t HexToInt(const char* text);
int32_t CompareN(const char* a, const char* b, int32_t n);

// Tuples. Indexes below are checked by the caller unless said otherwise.
inline int32_t TupleOrder(RV tuple) { return AsTuple(tuple)->order; }
// An empty tuple with room for capacity elements before its slots must move.
RV MakeTupleWithRoom(int32_t capacity);
// The element at index as its slot holds it: its cell once handed out, else its value.
inline RV ElementSlot(RV tuple, int32_t index) { return AsTuple(tuple)->slots[index]; }
// The value of the element at index.
inline RV ElementValue(RV tuple, int32_t index) {
  RV slot = ElementSlot(tuple, index);
  return slot->type == LV_RV ? AsLv(slot)->held : slot;
}
// The cell of the element at index, handed out to a new holder: made at the first hand-out.
Lv ElementCell(RV tuple, int32_t index);
// Gives the element at index a new value; whoever shares its cell sees it.
void SetElement(RV tuple, int32_t index, RV value);
// ElementValue and ElementCell of an index that may lie outside the tuple, a run-time error.
RV ItemValue(RV tuple, int32_t index);
Lv TupleItem(RV tuple, int32_t index);
RV AugTuple(RV tuple, RV lv);
// Appends what an operand passes (see EvalPassed): a cell, which the new element shares,
// or a value, which the tuple alone holds. The caller has protected both.
void AppendPassed(RV tuple, RV passed);
RV AuTuple(RV tuple, RV lv, const char* file, int32_t line);
// Appends value as an element of its own; the usual way to build a result tuple.
void AppendValue(RV tuple, RV value);
// Takes the element at index out of the tuple, the later ones moving down; answers its value.
RV RemoveElement(RV tuple, int32_t index);

// One element of a tuple, named by its position, so that it stays right while the tuple
// grows or its slots move under a walk that runs script code or allocates.
class ElementRef {
 public:
  ElementRef(RV tuple, int32_t index) : tuple_(AsTuple(tuple)), index_(index) {}
  RV Value() const { return ElementValue(tuple_, index_); }
  // The element's cell, handed out to a holder besides the tuple.
  Lv Cell() const { return ElementCell(tuple_, index_); }
  // Gives the element a new value; whoever shares its cell sees it.
  void Set(RV value) const { SetElement(tuple_, index_, value); }
  // Whether the element's cell is lv.
  bool HasCell(Lv lv) const { return tuple_->slots[index_] == lv; }
  int32_t Index() const { return index_; }

 private:
  TupleValue* tuple_;
  int32_t index_;
};

// The elements of a tuple, first to last, for a range for. Each step reads the order
// anew, so elements appended while the walk runs are walked too.
class ElementRange {
 public:
  struct End {};
  class Iterator {
   public:
    Iterator(RV tuple, int32_t index) : tuple_(tuple), index_(index) {}
    ElementRef operator*() const { return ElementRef(tuple_, index_); }
    Iterator& operator++() {
      index_++;
      return *this;
    }
    bool operator!=(End) const { return index_ < TupleOrder(tuple_); }

   private:
    RV tuple_;
    int32_t index_;
  };
  explicit ElementRange(RV tuple) : tuple_(tuple) {}
  Iterator begin() const { return Iterator(tuple_, 0); }
  End end() const { return End{}; }

 private:
  RV tuple_;
};
inline ElementRange ElementsOf(RV tuple) { return ElementRange(tuple); }

// The values of a tuple's elements, in order; none for a value that is not a tuple.
std::vector<RV> TupleElements(RV tuple);

// A walk of a tuple's elements that runs script code between them (foreach), which may
// take elements out of the tuple. Like a walk along a chain of cells, it goes on from the
// element it was at: each element taken out at or before that one moves the walk back a
// place. Removals are noted only while such a walk runs.
class SteadyWalk {
 public:
  explicit SteadyWalk(RV tuple);
  ~SteadyWalk();
  SteadyWalk(const SteadyWalk&) = delete;
  SteadyWalk& operator=(const SteadyWalk&) = delete;
  bool More() const { return at_ < TupleOrder(tuple_); }
  ElementRef Current() const { return ElementRef(tuple_, at_); }
  void Next();

 private:
  RV tuple_;
  int32_t at_ = 0;
  size_t noted_;  // removals noted before the current element's turn
};

// A protect or saved-environment stack outgrew what a 32-bit block size can hold.
[[noreturn]] void StackTooDeep();

// A stack in one contiguous block that doubles when full and never shrinks, so once it
// has been as deep as a run needs, a push is a compare and a store and a pop a load.
// Push and pop are inline: the evaluator protects and pops around nearly every
// allocation and saves the environment around every call.
template <typename Item>
class ContiguousStack {
 public:
  void Push(Item item) {
    if (top_ == end_) [[unlikely]] Grow();
    *top_++ = item;
  }
  Item PopTop() { return *--top_; }
  bool Empty() const { return top_ == base_; }
  int32_t Depth() const { return static_cast<int32_t>(top_ - base_); }
  // Calls visit for each item from the top down. By index: visit may push (and pop
  // again), which can move the block.
  template <typename Visit>
  void ForEachFromTop(Visit visit) const {
    for (int32_t at = Depth(); at > 0;) visit(base_[--at]);
  }

 private:
  [[gnu::noinline]] void Grow() {
    constexpr int32_t kFirstCapacity = 1024;
    constexpr int32_t kMostCapacity = INT32_MAX / 2 / static_cast<int32_t>(sizeof(Item));
    int32_t depth = Depth();
    int32_t capacity = base_ ? static_cast<int32_t>(end_ - base_) : kFirstCapacity / 2;
    if (capacity > kMostCapacity) StackTooDeep();
    capacity *= 2;
    base_ = static_cast<Item*>(Reallocate(base_, capacity * static_cast<int32_t>(sizeof(Item))));
    top_ = base_ + depth;
    end_ = base_ + capacity;
  }

  Item* base_ = nullptr;
  Item* top_ = nullptr;
  Item* end_ = nullptr;
};

// Protect stack: every value on it is a collector root.
extern ContiguousStack<RV> ProtectStack;
[[noreturn]] void ProtectStackUnderflow();
inline RV Protect(RV value) {
  ProtectStack.Push(value);
  return value;
}
inline RV Pop() {
  if (ProtectStack.Empty()) ProtectStackUnderflow();
  return ProtectStack.PopTop();
}
inline RV Unprotect1(RV value) {
  Pop();
  return value;
}
inline RV Unprotect2(RV value) {
  Pop();
  Pop();
  return value;
}
inline RV Unprotect3(RV value) {
  Pop();
  Pop();
  Pop();
  return value;
}
int32_t ProtectDepth();
// Calls visit for each protected value from the top.
void ForEachProtected(void (*visit)(RV value));
// Writes every protected value to the current output ("Stack Dump: ...").
void DumpStack();
RV MakeStackDumpPrimitive();

// The environment: the head of the binding chain and the stack of saved heads.
extern Binding* CurrentEnvironment;
extern ContiguousStack<Binding*> SavedEnvironments;
inline Binding* SaveEnvironment() {
  SavedEnvironments.Push(CurrentEnvironment);
  return CurrentEnvironment;
}
inline void RestoreEnvironment() { CurrentEnvironment = SavedEnvironments.PopTop(); }
void ForEachSavedEnvironment(void (*visit)(Binding* environment));

// A binding of the frame stack, with a cell of its own for a value that came as no cell.
struct FrameBinding : Binding {
  LvValue cell;
};

// The frame stack: the bindings of calls and lets whose scopes make no closure (see
// MayCapture), so that no lambda can hold them once their scope ends. A scope takes its
// bindings on top and gives them back when it ends, so a call costs a few stores instead
// of heap blocks. The stack is one range that never moves; when it is full, bindings go
// to the heap as in any other scope. Its bindings are no heap blocks: the collector
// reaches each as a root, and a binding's own cell is moved to the heap before anything
// but the binding may hold it (see HandOutCell).
class FrameStack {
 public:
  // The next binding on top, or null when the stack is full.
  FrameBinding* Take() {
    if (top_ == end_) [[unlikely]] return TakeFirst();
    return top_++;
  }
  // How many bindings are taken.
  size_t Depth() const { return static_cast<size_t>(top_ - base_); }
  // Gives back every binding taken since Depth answered depth.
  void Release(size_t depth) { top_ = base_ + depth; }
  // Whether block lies in a binding taken and not given back.
  bool Holds(const void* block) const {
    return reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(base_) <
           reinterpret_cast<uintptr_t>(top_) - reinterpret_cast<uintptr_t>(base_);
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (FrameBinding* binding = base_; binding != top_; binding++) visit(binding);
  }

 private:
  // Reserves the range on the first call; null when it is full or cannot be had.
  FrameBinding* TakeFirst();

  FrameBinding* base_ = nullptr;
  FrameBinding* top_ = nullptr;
  FrameBinding* end_ = nullptr;
  bool reserved_ = false;
};
extern FrameStack Frames;
