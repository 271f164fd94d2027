// ETR images in memory: the exact bytes of an image, the checksum rule at its size limit,
// and images whose stated sizes or lengths do not fit the bytes they come in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/memory.h"
#include "zov/builtins/etr.h"
#include "zov/core/heap.h"

namespace {

Operand Place() {
  Operand operand{};
  operand.file = "test.zov";
  operand.line = 1;
  return operand;
}

std::vector<uint8_t> Image(RV tuple) {
  Operand place = Place();
  uint8_t* image = MakeETR(tuple, &place);
  std::vector<uint8_t> bytes(image, image + ETRSize(image));
  Deallocate(image);
  return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t b : bytes) {
    snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

RV Read(const std::vector<uint8_t>& image) { return TupleFromETR(image.data(), static_cast<int64_t>(image.size())); }

std::string FailureText(RV result) { return result->type == STRING_RV ? StringText(result) : "(tuple)"; }

void SetU32(std::vector<uint8_t>& image, size_t at, uint32_t word) {
  for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// Makes the checksum field match the image's bytes again.
void Resum(std::vector<uint8_t>& image) {
  uint32_t sum = 0;
  for (size_t i = 0; i < image.size(); i++)
    if (i < 8 || i > 11) sum += image[i];
  SetU32(image, 8, sum);
}

// A tuple of one string of the given length.
RV OneString(int32_t length) {
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, MakeStringN(std::string(static_cast<size_t>(length), 'x').c_str(), length));
  return Unprotect1(tuple);
}

TEST(Etr, ImageOfAStringAndAnIntegerIsExact) {
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, MakeString("ab"));
  AppendValue(tuple, MakeInteger(5));
  EXPECT_EQ(Hex(Image(tuple)), "1c00000002000000f100000002000000040000000302616205000000");
  Pop();
}

TEST(Etr, EmptyTupleIsTwelveBytesWithChecksumTwelve) {
  std::vector<uint8_t> image = Image(MakeTuple());
  EXPECT_EQ(Hex(image), "0c000000000000000c000000");
  RV back = Read(image);
  ASSERT_EQ(back->type, TUPLE_RV);
  EXPECT_EQ(AsTuple(back)->order, 0);
}

TEST(Etr, ChecksumIsTestedUpTo8192BytesOnly) {
  // 17 header bytes: a string of 8175 characters makes exactly 8192.
  std::vector<uint8_t> checked = Image(OneString(8175));
  ASSERT_EQ(checked.size(), 8192u);
  EXPECT_NE(checked[8] | checked[9] | checked[10] | checked[11], 0);
  checked[100] ^= 1;
  EXPECT_EQ(FailureText(Read(checked)), "TupleFromETR checksum failure");

  std::vector<uint8_t> unchecked = Image(OneString(8176));
  ASSERT_EQ(unchecked.size(), 8193u);
  EXPECT_EQ(unchecked[8] | unchecked[9] | unchecked[10] | unchecked[11], 0);
  unchecked[100] = 'y';
  RV back = Read(unchecked);
  ASSERT_EQ(back->type, TUPLE_RV);
  EXPECT_EQ(StringText(ItemValue(back, 0))[100 - 17], 'y');
}

TEST(Etr, NestedImageKeepsItsOwnChecksumWhichIsNotTested) {
  RV inner = Protect(MakeTuple());
  AppendValue(inner, MakeInteger(7));
  RV outer = Protect(MakeTuple());
  AppendValue(outer, inner);
  std::vector<uint8_t> image = Image(outer);
  // Outer header 17 bytes, then the nested image: size 21, count 1, its checksum.
  ASSERT_EQ(image.size(), 17u + 21u);
  EXPECT_EQ(image[17], 21);
  EXPECT_EQ(image[21], 1);
  image[25] ^= 0xff;  // damage the nested checksum, then mend the outer one
  Resum(image);
  RV back = Read(image);
  ASSERT_EQ(back->type, TUPLE_RV);
  RV nested = ItemValue(back, 0);
  ASSERT_EQ(nested->type, TUPLE_RV);
  EXPECT_EQ(IntegerOf(ItemValue(nested, 0)), 7);
  Pop();
  Pop();
}

// Images that state more than they hold; the checksum is made to match so that only the
// length checks can refuse them.
TEST(Etr, ImagesWhoseLengthsRunPastTheirBytesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int64_t available;
    const char* failure;
  };
  std::vector<uint8_t> good = Image(OneString(3));  // 17 + 3 bytes
  auto withWord = [&](size_t at, uint32_t word) {
    std::vector<uint8_t> image = good;
    SetU32(image, at, word);
    Resum(image);
    return image;
  };
  std::vector<uint8_t> integerTooShort = withWord(12, 3);
  integerTooShort[16] = REF_RV;
  Resum(integerTooShort);
  const Case cases[] = {
      {"fewer bytes than the size word", good, 3, "TupleFromETR size < 12"},
      {"size word beyond the bytes", withWord(0, 21), 20, "TupleFromETR size < 12"},
      {"size below the header", withWord(0, 11), 20, "TupleFromETR size < 12"},
      {"size over the limit", withWord(0, 100000001), 20, "TupleFromETR size < 100000000"},
      {"payload length past the size", withWord(12, 4), 20, "TupleFromETR size < 12"},
      {"element count past the size", withWord(4, 1000000), 20, "TupleFromETR size < 12"},
      {"integer of three bytes", integerTooShort, 20, "TupleFromETR size < 12"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.image;
    bytes.resize(static_cast<size_t>(c.available));  // nothing beyond what is stated as available
    EXPECT_EQ(FailureText(TupleFromETR(bytes.data(), c.available)), c.failure) << c.what;
  }
}

TEST(Etr, ANullImageIsAnEmptyTuple) {
  RV back = TupleFromETR(nullptr, 0);
  ASSERT_EQ(back->type, TUPLE_RV);
  EXPECT_EQ(AsTuple(back)->order, 0);
}

}  // namespace
