// The compiled form's pieces in-process: node type names, integer values of constant
// expressions, blank-padded comparison, and the client's list, tree and text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvowin/qfm/clientlists.h"
#include "tarvowin/qfm/expressionvalues.h"
#include "tarvowin/qfm/formtree.h"

namespace {

// Lit and Op keep the expression tables below short: Op(t_plus, Lit(1), Lit(2)) is the tree for 1
// + 2.
ConsCell* Lit(int32_t value) { return NewReflit(value); }
ConsCell* Op(int32_t type, ConsCell* a, ConsCell* b) { return MakeNode(type, {a, b}); }

TEST(NodeTypeName, NamesTheNamedCodesOnly) {
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {{1, "t_undef"}, {21, "t_reflit"}, {65, "t_rtap"}, {66, "???"}, {73, "???"},
               {102, "t_rgb"}, {0, "???"}, {103, "???"}, {-1, "???"}};
  for (const Case& c : cases) EXPECT_STREQ(NodeTypeName(c.type), c.name) << c.type;
}

// The | and & operators are not bitwise: a nonzero left side makes | give 1 and & give the right
// side's value, so 2 | 5 is 1 and 3 & 5 is 5. Dividing by zero gives 0, and the smallest integer
// divided by -1 stays itself. Colours keep the low byte of each part, red lowest: 1 + 2*256 +
// 3*65536 is 197121, and rgb(257, -1, 0) becomes 1 + 255*256. In the text 1-2x3 the minus negates
// from where it stands and x ends the number, giving -12.
TEST(IntVal, ConstantExpressions) {
  const int32_t smallest = INT32_MIN;
  // The literal nodes are given the addresses of these locals, so they must live until IntVal has
  // run.
  double real = -7.9;
  const char digits[] = "1-2x3";
  struct Case {
    const char* what;
    ConsCell* expression;
    int32_t value;
  } cases[] = {
      {"no expression", nullptr, 0},
      {"7 / 0", Op(t_divide, Lit(7), Lit(0)), 0},
      {"7 rem 0", Op(t_rem, Lit(7), Lit(0)), 0},
      {"smallest / -1", Op(t_divide, Lit(smallest), Lit(-1)), smallest},
      {"smallest rem -1", Op(t_rem, Lit(smallest), Lit(-1)), 0},
      {"-7 rem 2", Op(t_rem, Lit(-7), Lit(2)), -1},
      {"largest + 1 wraps", Op(t_plus, Lit(INT32_MAX), Lit(1)), smallest},
      {"0 | 5", Op(t_or, Lit(0), Lit(5)), 5},
      {"2 | 5", Op(t_or, Lit(2), Lit(5)), 1},
      {"3 & 0", Op(t_and, Lit(3), Lit(0)), 0},
      {"3 & 5", Op(t_and, Lit(3), Lit(5)), 5},
      {"6 && 3", Op(t_bitand, Lit(6), Lit(3)), 2},
      {"6 || 3", Op(t_bitor, Lit(6), Lit(3)), 7},
      {"rgb(1, 2, 3)", MakeNode(t_rgb, {Lit(1), Lit(2), Lit(3)}), 197121},
      {"rgb(257, -1, 0)", MakeNode(t_rgb, {Lit(257), Lit(-1), Lit(0)}), 0xFF01},
      {"0 -> 1, 2", MakeNode(t_condex, {Lit(0), Lit(1), Lit(2)}), 2},
      {"-7.9", MakeNode(t_numlit, {&real}), -7},
      {"text 1-2x3", MakeNode(t_strlit, {IntegerWord(5), const_cast<char*>(digits)}), -12},
      {"2 <= 2", Op(t_le, Lit(2), Lit(2)), 1},
      {"-1 > 1", Op(t_gt, Lit(-1), Lit(1)), 0},
      {"1 <> 2", Op(t_ne, Lit(1), Lit(2)), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IntVal(c.expression), c.value) << c.what;
}

// The shorter text counts as filled with blanks. "AB" sorts after "AB\1" because a blank (32) is
// above 1, and before "ABC" because it is below C. Bytes compare as signed, so \xE9 is -23 and
// comes before A.
TEST(CompareBlankPadded, IgnoresTrailingBlanksAndSortsHighBytesLow) {
  struct Case {
    std::string a;
    std::string b;
    int32_t order;
  } cases[] = {
      {"AB", "AB  ", 0}, {"AB", std::string("AB\1", 3), 1}, {"AB", "ABC", -1},
      {"ABC", "AB", 1},  {"\xE9", "A", -1},                {"", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareBlankPadded(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(),
                                 static_cast<int32_t>(c.b.size())),
              c.order)
        << c.a << " / " << c.b;
}

std::vector<int32_t> Integers(const ConsCell* list) {
  std::vector<int32_t> values;
  for (; list != nullptr; list = static_cast<const ConsCell*>(list->cdr)) values.push_back(WordInteger(list->car));
  return values;
}

// Cons puts a cell in front, so the values are taken from last to first to keep their order. No
// values give the null list.
ConsCell* ListOf(std::initializer_list<int32_t> values) {
  ConsCell* list = nullptr;
  for (auto value = std::rbegin(values); value != std::rend(values); ++value) list = Cons(IntegerWord(*value), list);
  return list;
}

TEST(ClientLists, LengthAppendAndAppendAtTheTail) {
  EXPECT_EQ(ListLength(ListOf({1, 2, 3})), 3);
  EXPECT_EQ(ListLength(nullptr), 0);
  ConsCell* b = ListOf({4});
  // With one side null the other list comes back as the same pointer, not as a copy.
  EXPECT_EQ(ListAppend(nullptr, b), b);
  ConsCell* a = ListOf({1, 2});
  EXPECT_EQ(ListAppend(a, nullptr), a);
  EXPECT_EQ(Integers(a), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Integers(ListAppend(a, b)), (std::vector<int32_t>{1, 2, 4}));

  // The first call sets tail to the last cell, here 6, and each later call moves it on, so the
  // same variable must go with the same list throughout.
  ConsCell* tail = nullptr;
  ConsCell* first = ListOf({5, 6});
  ConsCell* list = ListAppendTail(nullptr, first, &tail);
  EXPECT_EQ(list, first);
  EXPECT_EQ(WordInteger(tail->car), 6);
  list = ListAppendTail(list, ListOf({7}), &tail);
  list = ListAppendTail(list, ListOf({8, 9}), &tail);
  EXPECT_EQ(Integers(list), (std::vector<int32_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(WordInteger(tail->car), 9);

  // The argument names count from 0, with left and right as 0 and 1: ExprArg2 is the third
  // argument and ExprArg5 the sixth.
  ConsCell* node = MakeNode(t_line, {Lit(1), Lit(2), Lit(3), Lit(4), Lit(5), Lit(6)});
  EXPECT_EQ(ReflitValue(static_cast<ConsCell*>(ExprLeft(node))), 1);
  EXPECT_EQ(ReflitValue(static_cast<ConsCell*>(ExprRight(node))), 2);
  EXPECT_EQ(ReflitValue(static_cast<ConsCell*>(ExprArg2(node))), 3);
  EXPECT_EQ(ReflitValue(static_cast<ConsCell*>(ExprArg5(node))), 6);
  EXPECT_EQ(*NewDoubleCell(2.5), 2.5);
}

TEST(NamedTrees, LookUpAndInsertWithOneDescent) {
  NamedTreeNode* root = nullptr;
  int values[3] = {1, 2, 3};
  // A failed TreeFind remembers the empty place where its descent ended, and TreeInsertHere, which
  // takes no root, fills that place. The insert must therefore follow its own failed search
  // directly; here the place is root itself.
  EXPECT_EQ(TreeFind(&root, "b"), nullptr);
  TreeInsertHere("b", &values[1], 20);
  ASSERT_NE(root, nullptr);
  struct Case {
    const char* name;
    int* value;
  } inserts[] = {{"a", &values[0]}, {"c", &values[2]}};
  for (const Case& c : inserts) {
    EXPECT_EQ(TreeFind(&root, c.name), nullptr);
    TreeInsertHere(c.name, c.value, 0);
  }
  EXPECT_STREQ(root->name, "b");
  EXPECT_STREQ(root->left->name, "a");
  EXPECT_STREQ(root->right->name, "c");
  EXPECT_EQ(root->extra, 20);
  EXPECT_EQ(TreeFind(&root, "c"), &values[2]);
  EXPECT_EQ(TreeFind(&root, "d"), nullptr);
}

// The pointers themselves are compared, so equal names must share one stored string. Trailing
// blanks do not count, and neither do characters after the first 1023.
TEST(InternedName, EqualFieldTextsGiveOnePointer) {
  const char* padded = InternedName("abc   ", 6);
  EXPECT_EQ(InternedName("abc", 3), padded);
  EXPECT_STREQ(padded, "abc");
  EXPECT_STREQ(InternedName("    ", 4), "");
  EXPECT_EQ(InternedName(std::string(2000, 'z').c_str(), 2000), InternedName(std::string(1023, 'z').c_str(), 1023));
}

// The result is the index of the last byte kept, or -1 when nothing but blanks came in. Tabs and
// high bytes such as \xE9 are cut like blanks, but a blank inside the text stays.
TEST(CopyTrim, CutsTrailingBlankBytes) {
  struct Case {
    std::string source;
    int32_t last;
    std::string kept;
  } cases[] = {
      {"ab\t  ", 1, std::string("ab\0\0\0", 5)},
      {"ab\xE9", 1, std::string("ab\0", 3)},
      {"   ", -1, std::string(3, '\0')},
      {"a b", 2, "a b"},
  };
  for (const Case& c : cases) {
    char destination[8];
    // Filled with x so that the expected zero bytes can only come from CopyTrim.
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(CopyTrim(destination, c.source.data(), static_cast<int32_t>(c.source.size())), c.last) << c.source;
    EXPECT_EQ(std::string(destination, c.source.size()), c.kept) << c.source;
  }
}

}  // namespace
