// The bytes of the relay tests' pieces: each piece tells apart from the others and from a
// shifted copy of itself.
#pragma once
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> PieceBytes(int piece, uint32_t length) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(piece * 31 + i * 7 + i / 251);
  return bytes;
}
