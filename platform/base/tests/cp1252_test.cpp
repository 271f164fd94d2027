// Windows-1252 case tables and UTF-8 conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/cp1252.h"

namespace platform {
namespace {

TEST(Cp1252, CasePairs) {
  struct Case {
    uint8_t lower;
    uint8_t upper;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
      {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252Upper(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(Cp1252Lower(c.upper), c.lower) << int(c.upper);
    EXPECT_TRUE(Cp1252IsLower(c.lower));
    EXPECT_TRUE(Cp1252IsUpper(c.upper));
  }
}

TEST(Cp1252, BytesWithoutCaseStayThemselves) {
  // Multiply and divide signs sit among the letters; sharp s and micro have no partner.
  for (uint8_t byte : {uint8_t('1'), uint8_t('@'), uint8_t('['), uint8_t(0xD7), uint8_t(0xF7), uint8_t(0xDF),
                       uint8_t(0xB5), uint8_t(0x80), uint8_t(0x81)}) {
    EXPECT_EQ(Cp1252Upper(byte), byte) << int(byte);
    EXPECT_EQ(Cp1252Lower(byte), byte) << int(byte);
  }
}

TEST(Cp1252, ToUtf8) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"\x81", "\xC2\x81"},              // undefined byte kept as its C1 control
      {std::string(1, '\0'), std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, Utf8WithoutACp1252FormIsReplaced) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  } cases[] = {
      {"\xE2\x98\x83", "?"},           // snowman: no cp1252 byte
      {"\xF0\x9F\x98\x80!", "?!"},     // four-byte sequence
      {"\xC3", "?"},                   // cut sequence
      {"\xC3(", "?("},                 // bad continuation keeps the next character
      {"\xC0\xAF", "??"},              // overlong form
      {"\xED\xA0\x80", "?"},           // surrogate
      {"\xFF", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
}

}  // namespace
}  // namespace platform
