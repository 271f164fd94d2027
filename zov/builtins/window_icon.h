// icon: an icon file becomes the class icon of the interpreter's windows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zov/core/tree.h"
#include "zov/core/value.h"

RV IconNode(Operand* operand, Operand*);

// Reads an icon file whole; false with the last error set when it cannot (a file too large
// to be an icon file is ERROR_INVALID_DATA).
bool ReadIconFile(const std::string& path, std::vector<uint8_t>& bytes);
