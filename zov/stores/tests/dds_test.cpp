// DDS record packing in memory: where each field lands, what missing and surplus elements
// do, reading records back, and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/stores/dds.h"

using namespace platform::bytes;

namespace {

// Values stay on the protect stack for the whole test, so no collection can take them.
RV S(const std::string& text) { return Protect(MakeStringN(text.data(), static_cast<int32_t>(text.size()))); }
RV I(int32_t integer) { return Protect(MakeInteger(integer)); }
RV T(std::initializer_list<RV> items) {
  RV tuple = Protect(MakeTuple());
  for (RV item : items) AppendValue(tuple, item);
  return tuple;
}
// One field line of a DDS: name, type number, length in bytes. In these tests types 1 and 2 hold
// strings, 3 an integer, 4 a date, 5 a time and 6 a numeric; 7 is refused.
RV Line(const char* name, int32_t type, int32_t length) { return T({S(name), I(type), I(length)}); }

// Lands at offsets 4 to 7 of each packed record.
const uint8_t kEntity[4] = {'0', '1', 'C', 'O'};

std::string Bytes(const std::vector<uint8_t>& record, size_t from, size_t to) {
  return std::string(record.begin() + static_cast<long>(from), record.begin() + static_cast<long>(to));
}

// Packs into a buffer filled with 0xEE rather than zeros or blanks, so a byte that MakeRec fails
// to write shows up in the expectations.
std::vector<uint8_t> Packed(RV tuple, RV dds) {
  std::vector<uint8_t> record(kDdsRecordCapacity, 0xEE);
  MakeRec(tuple, dds, record.data(), kEntity);
  return record;
}

// A DDS with a key field, a text field and a number. Only the text length varies, so qty starts at
// 60 + nameLength.
RV CodeNameQty(int32_t nameLength) {
  return T({S("AB"), Line("code", 1, 6), Line("name", 2, nameLength), Line("qty", 3, 4)});
}

// Bytes 0-1 hold the used length, 4-7 the entity, 8-9 the DDS type. The key area is 50 bytes wide
// (10 to 59) although code takes only 6 of them, so the body starts at 60. The length is 60 + 20 +
// 4 = 84.
TEST(Dds, PackedRecordPlacesKeyAndBodyFields) {
  std::vector<uint8_t> record = Packed(T({S("XY"), S("Widget"), I(5)}), CodeNameQty(20));
  EXPECT_EQ(GetU16(record.data()), 84);
  EXPECT_EQ(GetU16(record.data() + 2), 0);
  EXPECT_EQ(Bytes(record, 4, 10), "01COAB");
  EXPECT_EQ(Bytes(record, 10, 60), "XY" + std::string(48, ' '));
  EXPECT_EQ(Bytes(record, 60, 80), "Widget" + std::string(14, ' '));
  EXPECT_EQ(GetU32(record.data() + 80), 5u);
  // The rest of the record after the used length is blank, not left as the 0xEE fill.
  EXPECT_EQ(record[84], ' ');
  EXPECT_EQ(record[8191], ' ');
}

// With a 21-byte name the integer starts at 60 + 21 = 81, an odd offset. It is not moved up to an
// aligned one, so the used length is 85.
TEST(Dds, NumbersFollowTheTextWithoutGaps) {
  std::vector<uint8_t> record = Packed(T({S("XY"), S("Widget"), I(-2)}), CodeNameQty(21));
  EXPECT_EQ(static_cast<int32_t>(GetU32(record.data() + 81)), -2);
  EXPECT_EQ(GetU16(record.data()), 85);
}

// The tuple ends after name, yet qty and price still take their places as zeros: qty at 63, the 8
// bytes of price at 67 (checked as two halves), used length 75. LONGCODE is cut to its field's 4
// bytes.
TEST(Dds, MissingElementsArePackedEmptyAndLongStringsCut) {
  RV dds = T({S("AB"), Line("code", 1, 4), Line("name", 2, 3), Line("qty", 3, 4), Line("price", 6, 8)});
  std::vector<uint8_t> record = Packed(T({S("LONGCODE"), S("ab")}), dds);
  EXPECT_EQ(Bytes(record, 10, 14), "LONG");
  EXPECT_EQ(Bytes(record, 60, 63), "ab ");
  EXPECT_EQ(GetU32(record.data() + 63), 0u);
  EXPECT_EQ(GetU32(record.data() + 67), 0u);
  EXPECT_EQ(GetU32(record.data() + 71), 0u);
  EXPECT_EQ(GetU16(record.data()), 75);
}

// The DDS has order 2, counting its type string, so it describes one field. A tuple of order 2 is
// still accepted and its 99 is not packed, leaving the length at 60; order 3 ends the run.
TEST(Dds, ATupleAsLongAsTheDdsHasItsLastElementIgnored) {
  RV dds = T({S("AB"), Line("code", 1, 2)});
  std::vector<uint8_t> record = Packed(T({S("XY"), I(99)}), dds);
  EXPECT_EQ(Bytes(record, 10, 12), "XY");
  EXPECT_EQ(GetU16(record.data()), 60);
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(Packed(T({S("XY"), I(99), I(98)}), dds), ::testing::ExitedWithCode(1),
              "MakeRec order\\(t\\) is greater than dds format");
}

TEST(Dds, EveryFieldTypeReadsBackInBothForms) {
  RV dds = T({S("QQ"), Line("key", 1, 5), Line("text", 2, 7), Line("count", 3, 4), Line("day", 4, 4),
              Line("at", 5, 4), Line("amount", 6, 8)});
  // The string is built with an explicit length of 3 to keep its inner zero byte. -12.375 is exact
  // in binary, so the numeric can be compared for equality.
  RV tuple = T({S("K1"), S(std::string("a\0b", 3)), I(-7), Protect(MakeDate(45365)), Protect(MakeTime(77400)),
                Protect(MakeNumeric(-12.375))});
  std::vector<uint8_t> packed = Packed(tuple, dds);
  RV back = Protect(Rec2Tuple(packed.data(), dds));
  // The tuple read back has one element per field line; the DDS type is not among them. Strings
  // return at full field width, so K1 comes back with three blanks.
  ASSERT_EQ(AsTuple(back)->order, 6);
  RV key = ItemValue(back, 0);
  EXPECT_EQ(std::string(StringText(key), static_cast<size_t>(StringLength(key))), "K1   ");
  RV text = ItemValue(back, 1);
  EXPECT_EQ(std::string(StringText(text), static_cast<size_t>(StringLength(text))), "a      ")
      << "a string is packed up to its first zero byte";
  EXPECT_EQ(IntegerOf(ItemValue(back, 2)), -7);
  EXPECT_EQ(ItemValue(back, 3)->type, DATE_RV);
  EXPECT_EQ(IntegerOf(ItemValue(back, 3)), 45365);
  EXPECT_EQ(ItemValue(back, 4)->type, TIME_RV);
  EXPECT_EQ(IntegerOf(ItemValue(back, 4)), 77400);
  EXPECT_EQ(NumericOf(ItemValue(back, 5)), -12.375);

}

TEST(DdsDeathTest, BadDescriptionsAndValuesEndTheRun) {
  struct Case {
    RV tuple;
    RV dds;
    const char* message;
  };
  // Most tuples are empty, which shows that the description is checked even for fields without a
  // value. Field big starts at 60 and would end at 60 + 8133 = 8193, one byte more than 8192.
  const Case cases[] = {
      {I(1), T({S("AB")}), "MakeRec Argument non-tuple"},
      {T({}), T({}), "MakeRec Argument non-tuple"},
      {T({}), T({I(1)}), "ValidateDDS DDS type is not a string"},
      {T({}), T({S("AB"), T({S("a"), I(1)})}), "MakeRec line of DDS not a 3-tuple"},
      {T({}), T({S("AB"), T({S("a"), S("1"), I(1)})}), "MakeRec DDS line 2nd item must be ref"},
      {T({}), T({S("AB"), T({S("a"), I(1), S("1")})}), "MakeRec DDS line 3rd item must be ref"},
      {T({}), T({S("AB"), T({I(0), I(1), I(1)})}), "MakeRec DDS line 1st item, must be string"},
      {T({}), T({S("AB"), Line("a", 7, 1)}), "Undefined DDS field type"},
      {T({T({})}), T({S("AB"), Line("a", 2, 1)}), "Unsupported field type"},
      {T({I(1)}), T({S("AB"), Line("a", 1, 1)}), "MakeRec DDS type and tuple type dont match"},
      {T({S("x")}), T({S("AB"), Line("a", 3, 4)}), "MakeRec DDS type and tuple dont dont match"},
      {T({}), T({S("AB"), Line("big", 2, 8133)}), "MakeRec DDS field big does not fit in the record"},
      {T({}), T({S("AB"), Line("neg", 2, -5)}), "MakeRec DDS field neg does not fit in the record"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(Packed(c.tuple, c.dds), ::testing::ExitedWithCode(1), c.message) << c.message;
  }
  std::vector<uint8_t> record(kDdsRecordCapacity, 0);
  EXPECT_EXIT(Rec2Tuple(record.data(), I(1)), ::testing::ExitedWithCode(1), "Rec2Tuple Argument non-tuple");
  EXPECT_EXIT(Rec2Tuple(record.data(), T({S("AB"), T({S("a")})})), ::testing::ExitedWithCode(1),
              "Rec2Tuple line of DDS not a 3-tuple");
  // Field a is a key and lies in the key area, so b starts at 60 whatever the length of a, and
  // ends at 8193 as above.
  EXPECT_EXIT(Rec2Tuple(record.data(), T({S("AB"), Line("a", 1, 20), Line("b", 2, 8133)})),
              ::testing::ExitedWithCode(1), "Rec2Tuple DDS field b does not fit in the record");
}

// The type always fills its two bytes in the record: longer strings are cut, shorter ones padded.
TEST(Dds, KeyTypeIsBlankPadded) {
  EXPECT_EQ(DdsKeyType(T({S("ABCD")})), "AB");
  EXPECT_EQ(DdsKeyType(T({S("A")})), "A ");
  EXPECT_EQ(DdsKeyType(T({S("")})), "  ");
}

}  // namespace
