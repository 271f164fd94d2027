// Integer arithmetic as the window code's 32-bit numbers behave: products wrap around and
// doubles truncate toward zero, with out-of-range values giving the integer indefinite.
#pragma once
#include <cmath>
#include <cstdint>

// Truncation toward zero; NaN and values outside int32 give INT32_MIN, as the processor's
// conversion does.
inline int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int32_t WrapInt32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t MulInt32(int32_t a, int32_t b) { return WrapInt32(int64_t{a} * b); }
inline int32_t AddInt32(int32_t a, int32_t b) { return WrapInt32(int64_t{a} + b); }
inline int32_t SubInt32(int32_t a, int32_t b) { return WrapInt32(int64_t{a} - b); }
// Integer division truncating toward zero; INT32_MIN / -1 wraps.
inline int32_t DivInt32(int32_t a, int32_t b) { return WrapInt32(int64_t{a} / b); }
