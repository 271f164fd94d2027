// The table of symbolic names of Win32 and WinSock error codes, sorted by code.
#pragma once
#include <cstdint>

struct ErrorNameEntry {
  int32_t code;
  const char* name;
};

extern const ErrorNameEntry kErrorNameTable[];
extern const int32_t kErrorNameCount;
