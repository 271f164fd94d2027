// ScanArgs: splits a command line or a reply line into 32-bit numbers and words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// One destination of ScanArgs: a number for "%d", or a sized character array for "%s"
// (a word longer than the array is cut to size - 1 characters and still consumed).
struct ScanDestination {
  int32_t* number = nullptr;
  char* word = nullptr;
  int32_t word_size = 0;
};

inline ScanDestination ScanNumber(int32_t& number) { return {&number, nullptr, 0}; }
inline ScanDestination ScanWord(char* word, int32_t size) { return {nullptr, word, size}; }
template <size_t N>
ScanDestination ScanWord(char (&word)[N]) {
  return {nullptr, word, static_cast<int32_t>(N)};
}

// Reads the "%d" and "%s" conversions of format from text into the destinations, in order;
// other characters of format are ignored. Answers the position in text just past the last
// field read. A conversion whose kind does not match its destination, or one without a
// destination, is fatal (a caller's mistake).
const char* ScanArgs(const char* text, const char* format,
                     std::initializer_list<ScanDestination> destinations);
