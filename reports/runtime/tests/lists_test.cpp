// Report memory and lists: blocks, cells, and sorted lists in their exact order.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "reports/runtime/lists.h"

namespace {

// Record lists (key text, id) whose key texts live as long as the fixture.
class SortedList : public ::testing::Test {
 protected:
  ReportList* Element(const std::string& key, int32_t id) {
    keys_.push_back(key);
    return MakePairList(AddressToReal(keys_.back().c_str()), id);
  }
  // Inserts the element and counts it, as report code does.
  void Insert(const std::string& key, int32_t id) {
    list = ListInsertSorted(list, Element(key, id), count);
    ++count;
  }
  // The ids of the list's elements from its first cell.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (ReportList* cell = list; cell != nullptr; cell = cell->link) {
      ids.push_back(DoubleToInt32(RtListGet(RealToAddress<ReportList>(cell->value), 1)));
    }
    return ids;
  }
  ReportList* list = nullptr;
  int32_t count = 0;

 private:
  std::deque<std::string> keys_;
};

TEST_F(SortedList, KeepsTheOrderOfAStableSortOfManyDuplicates) {
  const char kFirst[] = {'A', 'a', 'Z', ' ', '\xE9'};  // 0xE9 orders below every ASCII byte
  std::mt19937 random(56);
  struct Entry {
    std::string key;
    int32_t id;
  };
  std::vector<Entry> entries;
  for (int32_t id = 0; id < 10000; ++id) {
    std::string key = std::string(1, kFirst[random() % 5]) + std::to_string(random() % 20);
    entries.push_back({key, id});
    Insert(key, id);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return RtStrCmp(a.key, b.key) < 0; });
  std::vector<int32_t> sorted;
  for (const Entry& e : entries) sorted.push_back(e.id);
  EXPECT_EQ(Ids(), sorted);
}

TEST_F(SortedList, ABelowAllLeadsAnEqualKeyFollowsItsEqualsAGreaterOneEnds) {
  ReportList* first = ListInsertSorted(nullptr, Element("B", 1), 0);
  EXPECT_EQ(first->link, nullptr) << "count 0 answers the new one-cell list";
  list = first;
  count = 1;
  Insert("D", 2);
  Insert("F", 3);
  Insert("A", 4);
  EXPECT_NE(list, first) << "a key below all is the new first cell";
  Insert("D", 5);
  Insert("G", 6);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 1, 2, 5, 3, 6}));
}

TEST_F(SortedList, KeysEqualInTheirFirst128BytesAreEqual) {
  std::string common(128, 'k');
  Insert(common + "z", 1);
  Insert(common + "b", 2);  // would lead if the byte after 128 counted
  Insert(common, 3);
  Insert(common.substr(0, 127) + "j", 4);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 1, 2, 3}));
}

TEST_F(SortedList, KeysOrderAsSignedBytesWithBlanksBeyondTheirEnd) {
  const std::string lead = "ABCDEFGHIJKLMNOP";
  Insert(lead + "a", 1);
  Insert(lead + "\xE9", 2);  // below every ASCII byte
  Insert(lead, 3);           // a blank at the 17th byte
  Insert(lead + "\x01", 4);  // below a blank
  Insert(lead + " ", 5);     // equal to the one without the blank
  Insert("ABCDEFG\xE9", 6);
  Insert("ABCDEFG", 7);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 7, 2, 4, 3, 5, 1}));
}

TEST_F(SortedList, AListChangedBehindItsIndexIsLearnedAgain) {
  // Built by hand in order: the index has never seen it.
  list = ListCons(AddressToReal(Element("B", 1)),
                  ListCons(AddressToReal(Element("D", 2)), ListCons(AddressToReal(Element("F", 3)), nullptr)));
  count = 3;
  Insert("C", 4);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 4, 2, 3}));

  // A cell taken out and released, and another linked in by hand: the count is the same
  // as before, but the released cell is no longer where the index had it.
  ReportList* removed = RtListNext(list, 1);
  RtListSetLink(list, 1, removed->link);
  FreeMem(removed);
  RtListSetLink(list, 2, ListCons(AddressToReal(Element("G", 5)), nullptr));
  Insert("E", 6);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 4, 6, 3, 5}));

  // A count below the list's length: only the first cells are searched, as they always were.
  count = 2;
  Insert("Z", 7);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 4, 7, 6, 3, 5}));
}

TEST(Lists, MadeOfZerosOneOrTwoValues) {
  ReportList* zeros = MakeZeroList(3);
  EXPECT_EQ(RtListGet(zeros, 2), 0.0);
  EXPECT_EQ(RtListNext(zeros, 2), nullptr);
  EXPECT_EQ(MakeZeroList(0), nullptr);
  EXPECT_EQ(MakeZeroList(-2), nullptr);
  ReportList* one = MakeOneList(7.5);
  EXPECT_EQ(RtListGet(one, 0), 7.5);
  EXPECT_EQ(one->link, nullptr);
  ReportList* pair = MakePairList(1.0, 2.0);
  EXPECT_EQ(RtListGet(pair, 0), 1.0);
  EXPECT_EQ(RtListGet(pair, 1), 2.0);
  EXPECT_EQ(RtListNext(pair, 1), nullptr);
  int32_t block = 0;
  EXPECT_EQ(RealToAddress<int32_t>(AddressToReal(&block)), &block);
}

TEST(ListsDeathTest, NoMemoryAndAShortListEndTheReportWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AllocMem(-1), ::testing::ExitedWithCode(1), "malloc - virtual memory exhausted");
  EXPECT_EXIT(ListInsertSorted(MakeOneList(0.0), MakeOneList(0.0), 2), ::testing::ExitedWithCode(1),
              "list has no cell 1");
}

}  // namespace
