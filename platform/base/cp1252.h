// Windows-1252 text: upper and lower case of our own (the suite's texts are cp1252 bytes
// everywhere), and conversion to and from UTF-8 for the edges that need it (drawing,
// keyboard, file names).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Case mapping of one cp1252 byte; bytes without a case answer themselves.
uint8_t Cp1252Upper(uint8_t byte);
uint8_t Cp1252Lower(uint8_t byte);
bool Cp1252IsUpper(uint8_t byte);
bool Cp1252IsLower(uint8_t byte);

// The Unicode code point of a cp1252 byte. The five bytes cp1252 leaves undefined map to
// the C1 control of the same number, so every byte string survives a round trip.
uint32_t Cp1252ToCodePoint(uint8_t byte);
// The cp1252 byte of a code point, or -1 when cp1252 has none.
int32_t CodePointToCp1252(uint32_t code_point);

std::string Cp1252ToUtf8(std::string_view text);
// Code points cp1252 lacks and malformed UTF-8 sequences become replacement.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

}  // namespace platform
