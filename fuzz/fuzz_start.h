// What every reader fuzz target does once: a private error-log folder, the unit value and
// run-time (not compile-time) allocation, and a scratch file for readers of file values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/readerfuzzXXXXXX";
    if (!mkdtemp(pattern)) abort();
    setenv("XDG_DATA_HOME", pattern, 1);
    SetRunContext("/nonexistent/", "zov fuzz", "zov fuzz");
    MakeUnitValue();
    SetCompiling(false);
    return std::string(pattern);
  }();
  return folder;
}

// Writes the bytes to the scratch file and opens it as an input file value (protected; the
// caller pops it).
inline FileValue* FuzzInputFile(const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/input";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) abort();
  return static_cast<FileValue*>(Protect(MakeInputFile(path.c_str())));
}
