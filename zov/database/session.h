// The interpreter's one version-3 database set, shared by every database builtin, whether a
// walk is running, and the small argument helpers the database builtins share.
#pragma once
#include <cstdint>

#include "common/dbfiles/database.h"
#include "zov/core/value.h"

struct Operand;

// The process-wide set; its variant and current entity outlive closing and reopening.
Database& TarvoDatabase();

// True while a map, mapb, scan or scanb runs.
bool WalkRunning();

// The address a ref value names.
inline uint32_t AddressOf(RV ref) { return static_cast<uint32_t>(IntegerOf(ref)); }

// Ends the script with "FILE line N, MESSAGE" naming the operand's place.
[[noreturn]] void RefuseOperand(const Operand* operand, const char* message);

// A key type taken from a string: its first two characters, blank-padded, then a NUL.
struct KeyType {
  char text[3];
};
KeyType KeyTypeOf(RV string);

// A whole key given as a string: its first 56 characters, NUL-padded, then a NUL.
void KeyFromString(RV text, uint8_t key[dbfiles::kKeySize + 1]);
