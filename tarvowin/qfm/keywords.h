// The form language's 124 keywords, kept in a tree of their own that the lexer fills the
// first time it is called. A keyword's node has kind 56, its token code as its offset and
// its continuation flag as its flags.
#pragma once
#include <cstdint>
#include <string_view>

#include "tarvowin/qfm/identifiers.h"

void InstallKeyword(int32_t code, const char* text, int32_t continuation);
// Installs every keyword while the tree is still empty.
void InstallKeywords();
// The keyword spelt as the first 64 characters of word, or null.
const QfmIdentifier* FindKeyword(std::string_view word);
