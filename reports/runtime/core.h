// The value rules every report routine is written on: texts are fixed-width runs of
// Windows-1252 bytes padded with blanks (never NUL-terminated), compared as signed bytes with
// trailing blanks of no account; reals compare with a fixed answer for NaN; a real becomes an
// integer by truncation (DoubleToInt32 of platform/base/arith.h); lists are chains of cells
// of one value each.
//
// Report routines are plain C++ functions. A routine that gives a value returns it on every
// path (the build refuses one that could run off its end); where a routine has nothing to
// give it returns 0 or 0.0, which is what its callers take from a routine that ends early.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "common/failure.h"

// -1, 0 or 1 as a is below, equal to or above b: byte by byte as signed 8-bit values (0x80
// to 0xFF order below 0x00 to 0x7F), the shorter text read as if blank-padded to the
// longer's width.
int32_t RtStrCmp(std::string_view a, std::string_view b);

// Real compares. When either value is NaN the pair is unordered: Gt, Ge and Eq answer
// true, Lt, Le and Ne false.
bool RtFloatLt(double a, double b);
bool RtFloatGt(double a, double b);
bool RtFloatLe(double a, double b);
bool RtFloatGe(double a, double b);
bool RtFloatEq(double a, double b);
bool RtFloatNe(double a, double b);

// Fills a field from a NUL-terminated text: its bytes up to the NUL (at most the field's
// width), then blanks to the end of the field.
void CopyToField(std::span<char> field, const char* text);

// One cell of a list: the link to the next cell (null at the end) and one value of 8 bytes
// at most (a real, an integer or an address). A list is known by its head cell.
template <typename Value>
struct ListCell {
  static_assert(sizeof(Value) <= 8, "a list cell holds one value of at most 8 bytes");
  ListCell* link = nullptr;
  Value value{};
};

// The cell n links on from the head (the head itself for n = 0). A walk past the end of
// the list is a fault of the report, which ends it with a message rather than a crash.
template <typename Value>
ListCell<Value>* RtListCell(ListCell<Value>* head, int32_t n) {
  ListCell<Value>* cell = head;
  for (int32_t step = 0; cell != nullptr && step < n; ++step) cell = cell->link;
  if (cell == nullptr) FatalError("\r?list has no cell %d", n);
  return cell;
}

template <typename Value>
void RtListSetValue(ListCell<Value>* head, int32_t n, Value value) {
  RtListCell(head, n)->value = value;
}
template <typename Value>
void RtListSetLink(ListCell<Value>* head, int32_t n, ListCell<Value>* link) {
  RtListCell(head, n)->link = link;
}
template <typename Value>
Value RtListGet(ListCell<Value>* head, int32_t n) {
  return RtListCell(head, n)->value;
}
template <typename Value>
ListCell<Value>* RtListNext(ListCell<Value>* head, int32_t n) {
  return RtListCell(head, n)->link;
}
