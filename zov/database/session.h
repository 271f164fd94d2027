// The interpreter's one version-3 database set, shared by every database builtin, and
// the one fact about running walks that builtins outside the walks need.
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

// The first two characters of a string, blank-padded: a key type.
void KeyTypeOf(RV string, char keyType[2]);
