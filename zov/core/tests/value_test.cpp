// Value constructors, type names, tuples and the protect stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/core/value.h"

namespace {

// Exercises the value layer through its public calls: names, strings, shared integers, tuples,
// protected roots, bitmap bytes and run-time errors. The tests share one protect stack with the
// rest of the process, so a test that pushes values also takes them off again. Heap tests force
// collections between steps, which turns a lost root or a stale slot into a wrong number. Calls
// that end the program run inside death tests, in a child process.
TEST(Value, TypeNamesAndGettypeTexts) {
  struct Row {
    int32_t type;
    const char* name;
    const char* text;
  };
  // Names are compared with their padding. CHILD_RV has a name but no text of its own, and PDF_RV
  // the reverse. ARRAY_RV, 0 and -5 fall outside the range NamesOf accepts and read entry 0.
  const Row rows[] = {
      {NUM_RV, "numeric   ", "NUM_RV"},       {REF_RV, "integer   ", "REF_RV"},
      {TEXTCOLOUR_RV, "textcolour", "TEXTCOLOUR_RV"}, {CHILD_RV, "child     ", "UNDEFINED_RV"},
      {ZIP_RV, "zip       ", "UNDEFINED_RV"}, {POLYGON_RV, "polygon   ", "UNDEFINED_RV"},
      {ELLIPSE_RV, "ellispe   ", "UNDEFINED_RV"}, {PDF_RV, "unknown   ", "PDF_RV"},
      {SHAREDMEMORY_RV, "sharedmemory", "SHAREDMEMORY_RV"}, {ARRAY_RV, "unknown   ", "UNDEFINED_RV"},
      {0, "unknown   ", "UNDEFINED_RV"},     {63, "unknown   ", "UNDEFINED_RV"},
      {-5, "unknown   ", "UNDEFINED_RV"},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(TypeName(row.type), row.name) << row.type;
    EXPECT_STREQ(GetTypeText(row.type), row.text) << row.type;
  }
}

TEST(Value, StringLengthCountsEmbeddedNuls) {
  RV s = MakeStringN("ab\0cd", 5);
  EXPECT_EQ(StringLength(s), 5);
  // The terminator sits just past the counted bytes, at index 5.
  EXPECT_EQ(StringText(s)[5], 0);
  EXPECT_EQ(StringLength(MakeString("")), 0);
}

TEST(Value, StringLengthOfCompileTimeString) {
  // Compile mode is switched on only around this one allocation, so that later tests go on making
  // collectable values.
  SetCompiling(true);
  RV literal = MakeString("hello");
  SetCompiling(false);
  EXPECT_EQ(StringLength(literal), 5);
  EXPECT_TRUE(IsPermanentBlock(literal));
}

TEST(Value, IntegerResultsHoldTheirValueAcrossTheSharedRange) {
  // -256 and 4095 are the ends of the shared range; -257 and 4096 are the first values beyond it.
  const int32_t values[] = {INT32_MIN, -257, -256, -1, 0, 1, 4095, 4096, INT32_MAX};
  for (int32_t value : values) {
    RV result = IntegerResult(value);
    EXPECT_EQ(result->type, REF_RV) << value;
    EXPECT_EQ(IntegerOf(result), value);
  }
  // Shared results are permanent for the collector; the others are ordinary heap values.
  EXPECT_EQ(IntegerResult(7), IntegerResult(7));
  EXPECT_TRUE(IsPermanentBlock(IntegerResult(7)));
  EXPECT_FALSE(IsPermanentBlock(IntegerResult(4096)));
}

TEST(Value, HexToInt) {
  struct Row {
    const char* text;
    int32_t value;
  };
  // Nine digits keep their last eight, eight F digits wrap to -1, and an empty text never enters
  // the loop.
  const Row rows[] = {{"ff", 255}, {"FFFFFFFF", -1}, {"123456789", 0x23456789}, {"", 0}, {"1a", 26}};
  for (const Row& row : rows) EXPECT_EQ(HexToInt(row.text), row.value) << row.text;
}

TEST(Value, CompareN) {
  EXPECT_EQ(CompareN("abc", "abd", 3), -1);
  EXPECT_EQ(CompareN("abc", "abd", 2), 0);
  // Both texts end at index 1, so the differing bytes after the NUL are not compared.
  EXPECT_EQ(CompareN("a\0x", "a\0y", 3), 0);
  EXPECT_EQ(CompareN("\x80", "a", 1), -1);  // signed chars
}

// The tuple stays protected while its items are allocated. The result comes back unprotected, so a
// caller that allocates again must protect it first.
RV TupleOf(std::initializer_list<int32_t> items) {
  RV tuple = Protect(MakeTuple());
  for (int32_t item : items) AppendValue(tuple, MakeInteger(item));
  return Unprotect1(tuple);
}

// Elements keep their cells and order while the slots move to larger blocks, and a walk
// sees the elements appended while it runs.
TEST(Value, ElementsKeepTheirCellsAsTheSlotsGrow) {
  // Room for two starts the slots inside the tuple's own block. The third append moves them out to
  // a block of 4, then they double up to 128 for the hundred elements.
  RV tuple = Protect(MakeTupleWithRoom(2));
  std::vector<Lv> cells;
  for (int32_t i = 0; i < 100; i++) {
    cells.push_back(MakeLv(MakeInteger(i)));
    AugTuple(tuple, cells.back());
    // Collecting after each append makes the collector trace the slots in both places they can
    // live and at each size.
    GarbageCollect();
  }
  for (int32_t i = 0; i < 100; i++) ASSERT_EQ(TupleItem(tuple, i), cells[static_cast<size_t>(i)]) << i;
  int32_t walked = 0;
  for (ElementRef element : ElementsOf(tuple)) {
    // The walk is on its last element here, so the appended 100 is reached only if the end is read
    // afresh at each step.
    if (element.Index() == 99) AppendValue(tuple, MakeInteger(100));
    EXPECT_EQ(IntegerOf(element.Value()), walked++);
  }
  EXPECT_EQ(walked, 101);
  // Removing index 0 shifts the rest down: 1 becomes the first element and the order drops from
  // 101 to 100.
  EXPECT_EQ(IntegerOf(RemoveElement(tuple, 0)), 0);
  EXPECT_EQ(IntegerOf(ElementValue(tuple, 0)), 1);
  EXPECT_EQ(TupleOrder(tuple), 100);
  Pop();
}

TEST(Value, AugChangesInPlaceAuMakesANewTupleSharingCells) {
  RV first = Protect(TupleOf({1, 2}));
  Lv extra = MakeLv(MakeInteger(3));
  // The integers of first are still plain slots; AuTuple turns them into cells so that both tuples
  // can hold the same ones.
  RV second = Protect(AuTuple(first, extra, "f", 1));
  EXPECT_EQ(AsTuple(first)->order, 2);
  EXPECT_EQ(AsTuple(second)->order, 3);
  // Writing through the cell of the second tuple must show in the first.
  TupleItem(second, 0)->held = MakeInteger(99);
  EXPECT_EQ(IntegerOf(ItemValue(first, 0)), 99);
  AugTuple(first, MakeLv(MakeInteger(4)));
  EXPECT_EQ(AsTuple(first)->order, 3);
  Pop();
  Pop();
}

TEST(Value, ProtectStackUnprotectsInOrder) {
  int32_t depth = ProtectDepth();
  RV a = MakeInteger(1);
  Protect(a);
  Protect(MakeInteger(2));
  Protect(MakeInteger(3));
  // Unprotect3 pops three entries and hands back its argument, which need not be the top one.
  EXPECT_EQ(Unprotect3(a), a);
  EXPECT_EQ(ProtectDepth(), depth);
}

// The protect stack moves to a larger block as it deepens; every value protected before
// and after a move must still be a root, and visited from the top down.
TEST(Value, ProtectedValuesSurviveCollectionsAcrossStackGrowth) {
  int32_t depth = ProtectDepth();
  constexpr int32_t kCount = 5000;
  for (int32_t i = 0; i < kCount; i++) Protect(MakeInteger(i));
  GarbageCollect();
  // These allocations can reuse any block the first collection freed by mistake, so a lost root
  // would later read -1. IntegerResult would not do, as -1 is a shared result.
  for (int32_t i = 0; i < 3 * kCount; i++) MakeInteger(-1);
  GarbageCollect();
  // ForEachProtected takes a plain function pointer, so the lambda cannot capture and needs static
  // storage.
  static std::vector<int32_t> seen;
  seen.clear();
  ForEachProtected([](RV value) {
    // The limit leaves out entries that were already on the stack below this test's own.
    if (static_cast<int32_t>(seen.size()) < kCount) seen.push_back(IntegerOf(value));
  });
  ASSERT_EQ(static_cast<int32_t>(seen.size()), kCount);
  // The top comes first: seen[0] is 4999 and seen[4999] is 0.
  for (int32_t i = 0; i < kCount; i++) EXPECT_EQ(seen[static_cast<size_t>(i)], kCount - 1 - i) << i;
  for (int32_t i = kCount - 1; i >= 0; i--) {
    RV value = Pop();
    EXPECT_EQ(value->type, REF_RV);
    EXPECT_EQ(IntegerOf(value), i);
  }
  EXPECT_EQ(ProtectDepth(), depth);
}

TEST(Value, BitmapOfOnePixel) {
  RV bmp = MakeBitmap(1, 1);
  ByteValue* b = AsByte(bmp);
  // One pixel takes 3 bytes, padded to a row of 4, after 54 header bytes.
  ASSERT_EQ(b->length, 58);
  EXPECT_EQ(b->data[0], 'B');
  EXPECT_EQ(b->data[1], 'M');
  EXPECT_EQ(b->data[2], 58);
  EXPECT_EQ(b->data[10], 54);
  EXPECT_EQ(b->data[28], 24);
  EXPECT_EQ(b->data[34], 3);   // image size field w x h x 3
  EXPECT_EQ(b->data[38], 0x13);  // 2835 = 0x0B13
  EXPECT_EQ(b->data[39], 0x0B);
  const uint8_t pixel[4] = {255, 255, 255, 0};
  EXPECT_EQ(memcmp(b->data + 54, pixel, 4), 0);
}

TEST(Value, OutputFileInMissingFolderGivesTheErrorName) {
  RV result = MakeOutputFile((TestAppDataFolder() + "/no/such/folder/x.txt").c_str());
  ASSERT_EQ(result->type, STRING_RV);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(StringText(result)).rfind("ERROR_", 0), 0u) << StringText(result);
}

TEST(ValueDeathTest, PopOfEmptyStackIsARunTimeError) {
  // The child empties its own copy of the stack, so the last Pop meets depth 0 whatever the parent
  // holds.
  EXPECT_EXIT(
      {
        while (ProtectDepth() > 0) Pop();
        Pop();
      },
      ::testing::ExitedWithCode(1), "Pop - stack underflow");
}

TEST(ValueDeathTest, TupleItemOutOfRange) {
  RV tuple = TupleOf({1, 2, 3});
  // Index 3 equals the order, the first index out of range; the message gives the order, then the
  // index.
  EXPECT_EXIT(TupleItem(tuple, 3), ::testing::ExitedWithCode(1), "Tuple order 3 applied to 3");
}

}  // namespace
