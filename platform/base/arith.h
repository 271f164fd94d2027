// 32- and 64-bit integer arithmetic with defined wrap-around, and conversions from double,
// as 32-bit Windows programs compute them.
#pragma once
#include <cstdint>

inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Truncating division; the one overflowing case (the smallest value by -1) wraps to itself.
inline int32_t WrapDiv(int32_t a, int32_t b) { return (b == -1) ? WrapNeg(a) : a / b; }
inline int32_t WrapRem(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

inline int64_t WrapAdd64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int64_t WrapNeg64(int64_t a) { return static_cast<int64_t>(0ull - static_cast<uint64_t>(a)); }
inline int64_t WrapDiv64(int64_t a, int64_t b) { return (b == -1) ? WrapNeg64(a) : a / b; }

// A double converted to a 32- or 64-bit integer as the x86 conversion does: truncation,
// and the "integer indefinite" value (the smallest integer) when out of range or NaN.
inline int32_t DoubleToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
inline int64_t DoubleToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
