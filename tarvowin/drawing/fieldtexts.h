// Small helpers on fixed-width field texts, record images and numbers that the form
// engine, field entry and the document commands share. A byte is blank when it is at most
// 32 as a signed byte, so bytes from 128 up count as blank.
#pragma once
#include <cstdint>

struct LayoutField;

// Whether -0.000001 <= x <= 0.000001; a value that is not a number counts as zero.
bool IsZeroReal(double x);
// Whether a field shows zero: its double, its integer, or a blank text.
bool IsZeroValue(const LayoutField& field);
// Whether the first byte is NUL or all length bytes are blank.
bool IsBlankField(const char* bytes, int32_t length);
// Whether the first byte is NUL or every byte after it up to length is blank.
bool IsBlankTail(const char* bytes, int32_t length);
// -1, 0 or 1 as a is below, equal to or above b.
int32_t CompareInts(int32_t a, int32_t b);

// A zero-filled block from the client's allocator.
void* AllocateZeroed(int32_t size);
void BlankFill(char* bytes, int32_t count);
// Zeroes the first size bytes of a record image but for its 56-byte key at bytes 4-59.
void ClearRecordKeepKey(char* record, int32_t size);
// Copies count bytes with every double quote written twice, then a NUL; the destination
// takes up to 2 x count + 1 bytes.
void QuoteCsv(char* destination, const char* source, int32_t count);
// Fills count bytes with blanks, then copies the source up to its NUL or count bytes.
void PadCopy(char* destination, const char* source, int32_t count);
// Ends text just before the first occurrence of word; false, text unchanged, when none.
bool CutAtWord(const char* word, char* text);
// Blanks width bytes, then writes value's decimal digits from the right end; 0 leaves all
// blanks, digits that do not fit are dropped from the left. No terminator.
void FormatRightAligned(int32_t value, int32_t width, char* buffer);
// A two-character record type code as a number: "00"-"99" are 0-99, "AA"-"ZZ" 100-775.
int32_t TwoCharCodeValue(const char* code);
