// Texts of report code: printing texts, counted bytes, repeated characters and blanks, and
// NUL-terminated copies of fixed-width fields. A "text" is NUL-terminated; a "field" is a
// fixed-width, blank-padded run of bytes as records hold it. Printing goes to the current
// output channel and skips NUL bytes unless the print-NULs flag is on.
#pragma once
#include <cstdint>

// The number of bytes before the NUL.
int32_t TextLength(const char* text);
// Prints the text's bytes.
void PrintText(const char* text);
// Prints n bytes from the address (nothing for n <= 0).
void PrintChars(const char* bytes, int32_t n);
// Prints the character n times (nothing for n <= 0).
void PrintRepeated(int32_t n, char c);
void PrintBlanks(int32_t n);

// A new text (released with FreeMem) holding the field's first n bytes (at most 1,023) up to
// a NUL, without the trailing bytes at or below blank taken as signed bytes (blanks, control
// characters, 0x80-0xFF). Null when no memory is left.
char* DupField(const char* field, int32_t n);
// Copies the text up to its NUL, at most `width` bytes, into the field and fills the rest
// of the field with blanks.
void TextToField(uint8_t* field, const char* text, int32_t width);
