/*
 * Checks list cells and the tree of interned names built from them. Equal names must give the same
 * node, so callers can compare names by pointer, and the tree's shape is read back through car and
 * cdr. Taking either of null must end the process with exit code 1.
 */
#include "common/cons.h"

#include <gtest/gtest.h>

TEST(Cons, CarAndCdrOfNullAreFatal) {
  ConsCell* cell = Cons(reinterpret_cast<void*>(1), nullptr);
  EXPECT_EQ(car(cell), reinterpret_cast<void*>(1));
  EXPECT_EQ(cdr(cell), nullptr);
  EXPECT_EXIT(car(nullptr), ::testing::ExitedWithCode(1), "car\\(0\\)");
  EXPECT_EXIT(cdr(nullptr), ::testing::ExitedWithCode(1), "cdr\\(0\\)");
}

TEST(Cons, InternedNamesAreOneNodeEachInByteOrder) {
  ConsCell* root = nullptr;
  ConsCell* b = InternInto(&root, "B");
  ConsCell* a = InternInto(&root, "A");
  ConsCell* c = InternInto(&root, "C");
  ConsCell* high = InternInto(&root, "\xE9");  // bytes compare unsigned: after "C"
  EXPECT_EQ(root, b);
  EXPECT_EQ(InternInto(&root, "A"), a);
  // A node is itself a list: its second item is the left child and its third the right.
  auto left = [](ConsCell* node) { return static_cast<ConsCell*>(car(static_cast<ConsCell*>(cdr(node)))); };
  auto right = [](ConsCell* node) {
    return static_cast<ConsCell*>(car(static_cast<ConsCell*>(cdr(static_cast<ConsCell*>(cdr(node))))));
  };
  EXPECT_EQ(left(b), a);
  EXPECT_EQ(right(b), c);
  EXPECT_EQ(right(c), high);
  EXPECT_STREQ(InternedText(c), "C");

  char name[] = "Arial";
  ConsCell* arial = InternName(name);
  name[0] = 'X';  // the tree keeps its own copy
  EXPECT_EQ(InternName("Arial"), arial);
  EXPECT_STREQ(InternedText(arial), "Arial");
  EXPECT_NE(InternName("arial"), arial);
}
