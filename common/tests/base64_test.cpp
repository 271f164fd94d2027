// Base64 encoding and decoding.
#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"
#include "common/memory.h"

namespace {

std::string Encode(const std::string& bytes) {
  char* text = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  std::string result = text;
  // The encoder's text is a heap block that the caller must release, so it is copied into a string
  // first.
  Deallocate(text);
  return result;
}

std::string Decode(const std::string& text) {
  uint8_t* bytes = nullptr;
  int32_t count = Base64Decode(text.data(), static_cast<int32_t>(text.size()), &bytes);
  // The block is sized from the text, not from the decoded bytes: four characters give a block of
  // 5 even when they decode to one byte. Empty text still gives a block of 1.
  EXPECT_EQ(HeapBlockSize(bytes), static_cast<int32_t>(text.size()) + 1);
  std::string result(reinterpret_cast<char*>(bytes), static_cast<size_t>(count));
  Deallocate(bytes);
  return result;
}

// The 76 characters that 57 bytes of 'a' encode to.
std::string LineOfA() {
  std::string line;
  // Each "YWFh" stands for three bytes, so 19 of them cover 57 bytes in 76 characters.
  for (int i = 0; i < 19; ++i) line += "YWFh";
  return line;
}

TEST(Base64, Encode) {
  // A full line gets its line break even when nothing follows it, as the 57-byte case shows.
  const std::string line = LineOfA();
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"Man", "TWFu"},
      {"Ma", "TWE="},
      {"M", "TQ=="},
      {std::string("\xff\x00\xfe", 3), "/wD+"},
      {std::string(57, 'a'), line + "\r\n"},
      {std::string(58, 'a'), line + "\r\nYQ=="},
      {std::string(114, 'a'), line + "\r\n" + line + "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes.size() << " bytes";
}

TEST(Base64, Decode) {
  // Blanks, line ends and bytes outside the alphabet are skipped, while the first '=' ends
  // decoding, so "TWFu=TWFu" gives one "Man".
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"TW Fu\r\n", "Man"},
      {"TQ==", "M"},
      {"TWE=", "Ma"},
      {"TWFu=TWFu", "Man"},
      {"T\x80W\xff" "Fu", "Man"},
      {"", ""},
      {"/wD+", std::string("\xff\x00\xfe", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  // Lengths 0 to 299 meet each padding form and several line breaks. Steps of 37 run through all
  // 256 byte values.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(Decode(Encode(bytes)), bytes) << i;
    bytes.push_back(static_cast<char>(i * 37));
  }
}

}  // namespace
