// Base64 encoding and decoding (standard alphabet, "=" padding, CR LF every 76 characters).
#include "common/base64.h"

#include "common/memory.h"

namespace {

// Converts between bytes and Base64 text by regrouping 24 bits as three bytes or four 6-bit
// digits. Encoding looks digits up in this table and sends them through Output, which breaks the
// lines. Decoding maps characters back with DigitValue, so the table and that function must keep
// the same order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t kLineLength = 76;

// The alphabet value of c, or -1 for a character outside it.
int32_t DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct Output {
  char* text;
  int32_t length = 0;

  void Put(char c) {
    text[length++] = c;
    // length counts the breaks too, so a full line takes 78 places: breaks follow at lengths 76
    // and 154, both 76 modulo 78.
    if (length % (kLineLength + 2) == kLineLength) {
      text[length++] = '\r';
      text[length++] = '\n';
    }
  }
};

}  // namespace

char* Base64Encode(const uint8_t* bytes, int32_t length) {
  int64_t characters = (static_cast<int64_t>(length) + 2) / 3 * 4;
  // For 57 bytes, 76 characters and one break need 78 places and size is 88; the spare zero-filled
  // bytes hold the terminator.
  int64_t size = characters + characters / kLineLength * 2 + 10;
  Output out{static_cast<char*>(Allocate(static_cast<int32_t>(size)))};
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    out.Put(kAlphabet[group >> 18 & 63]);
    out.Put(kAlphabet[group >> 12 & 63]);
    out.Put(kAlphabet[group >> 6 & 63]);
    out.Put(kAlphabet[group & 63]);
  }
  if (length - i == 1) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    out.Put(kAlphabet[group >> 18 & 63]);
    out.Put(kAlphabet[group >> 12 & 63]);
    out.Put('=');
    out.Put('=');
  } else if (length - i == 2) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8;
    out.Put(kAlphabet[group >> 18 & 63]);
    out.Put(kAlphabet[group >> 12 & 63]);
    out.Put(kAlphabet[group >> 6 & 63]);
    out.Put('=');
  }
  return out.text;
}

int32_t Base64Decode(const char* text, int32_t length, uint8_t** bytes) {
  uint8_t* out = static_cast<uint8_t*>(Allocate(length + 1));
  int32_t count = 0;
  uint32_t group = 0;
  int32_t digits = 0;
  for (int32_t i = 0; i < length && text[i] != '='; ++i) {
    int32_t value = DigitValue(text[i]);
    // Skipped characters leave group and digits alone, so a line break may fall inside a group of
    // four.
    if (value < 0) continue;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++digits == 4) {
      out[count++] = static_cast<uint8_t>(group >> 16);
      out[count++] = static_cast<uint8_t>(group >> 8);
      out[count++] = static_cast<uint8_t>(group);
      group = 0;
      digits = 0;
    }
  }
  // Leftover digits hold unused low bits: "QQ==" gives 16 << 6 | 16 = 1040, and 1040 >> 4 = 65,
  // the byte "A". Three digits carry 18 bits, hence shifts of 10 and 2. A single leftover digit
  // has only 6 bits and is dropped.
  if (digits == 2) {
    out[count++] = static_cast<uint8_t>(group >> 4);
  } else if (digits == 3) {
    out[count++] = static_cast<uint8_t>(group >> 10);
    out[count++] = static_cast<uint8_t>(group >> 2);
  }
  *bytes = out;
  return count;
}
