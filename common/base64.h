// Base64 with the standard alphabet and CR LF line breaks for mail bodies.
#pragma once
#include <cstdint>

// The Base64 text of bytes, CR LF after every 76th character, in a zero-filled Allocate
// block with a terminating zero (free with Deallocate).
char* Base64Encode(const uint8_t* bytes, int32_t length);
// Decodes text, skipping characters outside the alphabet and stopping at the first "=".
// Answers the byte count and stores in *bytes a zero-filled Allocate block of length + 1.
int32_t Base64Decode(const char* text, int32_t length, uint8_t** bytes);
