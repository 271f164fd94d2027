// Windows-1252 case tables and the byte <-> code point mapping behind the UTF-8 edges.
#include "platform/base/cp1252.h"

namespace platform {

namespace {

// Code points of the bytes 0x80-0x9F; the rest of cp1252 equals Latin-1.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Lower-case bytes outside a-z and the Latin-1 letters, with their upper-case partners.
struct CasePair {
  uint8_t lower;
  uint8_t upper;
};
constexpr CasePair kSpecialPairs[] = {
    {0x9A, 0x8A},  // s caron
    {0x9C, 0x8C},  // oe
    {0x9E, 0x8E},  // z caron
    {0xFF, 0x9F},  // y diaeresis
};

// 0xF7 is the division sign, which sits among the letters and has no case. The range stops at 0xFE
// because 0xFF pairs with 0x9F, not with the byte 0x20 below it, so kSpecialPairs handles it.
bool IsLatinLower(uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7);
}

// 0xD7 is the multiplication sign. 0xDF, the sharp s, stays outside both ranges because cp1252 has
// no capital for it.
bool IsLatinUpper(uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7);
}

// Three bytes are the longest form needed, since no cp1252 byte maps above 0x2122. For example,
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code_point >> 6));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | code_point >> 12));
    out.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; answers its length (at least 1) and sets
// *code_point, or -1 in *code_point for a malformed sequence.
size_t DecodeUtf8(std::string_view text, size_t i, int64_t* code_point) {
  auto lead = static_cast<uint8_t>(text[i]);
  size_t length;
  uint32_t value;
  uint32_t smallest;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are refused because they could only start overlong forms of ASCII.
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    *code_point = -1;
    return 1;
  }
  for (size_t k = 1; k < length; ++k) {
    // A bad or missing continuation byte ends the sequence before it, so that byte is decoded
    // afresh as a lead. In E2 41 the answer is 1, and the 'A' survives after one replacement.
    if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
      *code_point = -1;
      return k;
    }
    value = value << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3Fu);
  }
  // Rejects overlong forms, surrogates and values past Unicode's end. The full length is still
  // consumed, so E0 80 80 (value 0, below 0x800) yields a single replacement.
  bool valid = value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  *code_point = valid ? static_cast<int64_t>(value) : -1;
  return length;
}

}  // namespace

uint8_t Cp1252Upper(uint8_t byte) {
  if (IsLatinLower(byte)) return static_cast<uint8_t>(byte - 0x20);
  for (CasePair pair : kSpecialPairs)
    if (pair.lower == byte) return pair.upper;
  return byte;
}

uint8_t Cp1252Lower(uint8_t byte) {
  if (IsLatinUpper(byte)) return static_cast<uint8_t>(byte + 0x20);
  for (CasePair pair : kSpecialPairs)
    if (pair.upper == byte) return pair.lower;
  return byte;
}

// Case is judged by whether the mapping changes the byte, so a letter without a partner, such as
// 0xDF, is neither upper nor lower.
bool Cp1252IsUpper(uint8_t byte) { return Cp1252Lower(byte) != byte; }

bool Cp1252IsLower(uint8_t byte) { return Cp1252Upper(byte) != byte; }

uint32_t Cp1252ToCodePoint(uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

int32_t CodePointToCp1252(uint32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int32_t>(code_point);
  // Undefined bytes are found here too: 0x81 stands at index 1 and answers 0x81. Code point 0x80
  // is not in the table and gives -1.
  for (int32_t i = 0; i < 32; ++i)
    if (kHighControls[i] == code_point) return 0x80 + i;
  return -1;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
  std::string out;
  // Enough for the whole result, as each output byte consumes at least one input byte.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int64_t code_point;
    i += DecodeUtf8(text, i, &code_point);
    int32_t byte = code_point < 0 ? -1 : CodePointToCp1252(static_cast<uint32_t>(code_point));
    out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
  }
  return out;
}

}  // namespace platform
