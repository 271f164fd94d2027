// The checks a record passes before it is created or looked up, in-process: the key type 24
// rule, the key slots of well-formed and relation records, and the requests that blank keys
// never send (there is no server here: a request would end the test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvowin/qfm/keyoperations.h"
#include "tarvowin/qfm/layoutfield.h"
#include "tarvowin/qfm/recordnode.h"

namespace {

// A node of a 64-byte record of key type 09 whose key slots show the given texts: "" is a
// blank field, nullptr an empty slot.
struct NodeWithSlots {
  uint8_t record[64];
  char texts[kKeySlots][4];
  LayoutField fields[kKeySlots];
  RecordNode node{};

  NodeWithSlots(uint32_t flags, const char* const* slots, const char* keyType = "09") {
    std::memset(record, 0, sizeof record);
    std::memcpy(record + 4, "HJ01", 4);
    std::memcpy(record + 8, keyType, 2);
    std::memset(record + 10, ' ', 50);
    node.record = record;
    node.size = sizeof record;
    node.flags = flags;
    for (int32_t i = 0; i < kKeySlots; i++) {
      fields[i] = LayoutField{};
      fields[i].recordNode = &node;
      if (slots[i] == nullptr) continue;
      std::memset(texts[i], ' ', sizeof texts[i]);
      std::memcpy(texts[i], slots[i], std::strlen(slots[i]));
      fields[i].text = texts[i];
      fields[i].length = sizeof texts[i];
      node.keySlots[i] = &fields[i];
    }
  }
};

TEST(RecordHeader, SlotsOfWellFormedAndRelationRecords) {
  struct Case {
    const char* what;
    uint32_t flags;
    const char* slots[kKeySlots];
    int32_t check;
    int32_t firstTwo;
  } cases[] = {
      {"no rule: blank slots pass", 0, {"", "", "", ""}, 1, 1},
      {"all slots filled", kNodeWellFormed, {"a", "b", "c", "d"}, 1, 1},
      {"all slots empty", kNodeWellFormed, {nullptr, nullptr, nullptr, nullptr}, 1, 1},
      {"first blank", kNodeRelation, {"", "b", nullptr, nullptr}, 0, 0},
      {"second blank, fourth empty", kNodeWellFormed, {"a", "", nullptr, nullptr}, 0, 0},
      {"second blank, fourth filled", kNodeWellFormed, {"a", "", nullptr, "d"}, 1, 0},
      {"third blank", kNodeRelation, {"a", "b", "", nullptr}, 0, 1},
      {"fourth blank", kNodeWellFormed, {"a", "b", "c", ""}, 0, 1},
  };
  for (const Case& c : cases) {
    NodeWithSlots made(c.flags, c.slots);
    EXPECT_EQ(CheckRecordHeader(&made.node), c.check) << c.what;
    EXPECT_EQ(KeySlotsFilled(&made.node), c.firstTwo) << c.what;
    EXPECT_EQ(FieldRecordKeyComplete(&made.fields[0]), c.firstTwo) << c.what;
  }
}

TEST(RecordHeader, KeyType24WithBlankBytes24And25IsRefused) {
  const char* filled[kKeySlots] = {"a", nullptr, nullptr, nullptr};
  NodeWithSlots blank(0, filled, "24");
  EXPECT_EQ(CheckRecordHeader(&blank.node), 0);
  blank.record[25] = 'x';
  EXPECT_EQ(CheckRecordHeader(&blank.node), 1);
  NodeWithSlots other(0, filled, "25");
  EXPECT_EQ(CheckRecordHeader(&other.node), 1);
}

// A field linked to another answers for the linked field's record.
TEST(RecordHeader, ALinkedFieldAnswersForItsChainsRecord) {
  const char* blankThird[kKeySlots] = {"a", "b", "", nullptr};
  const char* filled[kKeySlots] = {"a", nullptr, nullptr, nullptr};
  NodeWithSlots linked(kNodeWellFormed, blankThird);
  NodeWithSlots own(kNodeWellFormed, filled);
  own.fields[0].chainNext = &linked.fields[0];
  EXPECT_EQ(FieldRecordKeyComplete(&own.fields[0]), 0);
}

TEST(RecordHeader, BlankKeysSendNothing) {
  uint8_t record[64] = {};
  std::memcpy(record + 4, "HJ0109", 6);
  for (uint8_t first : {uint8_t{' '}, uint8_t{'\t'}, uint8_t{0}}) {
    record[10] = first;
    EXPECT_EQ(NewRecordAt(record), 0u) << int{first};
    EXPECT_EQ(RequestNewRecord(record, 64), 0u) << int{first};
  }
  uint8_t key[56];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, "HJ0109", 6);
  key[20] = static_cast<uint8_t>(0xA0);
  EXPECT_EQ(FindKey(key), 0u);
}

}  // namespace
