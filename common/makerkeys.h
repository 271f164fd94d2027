// The maker's registry keys, Software\Quillan Computer\<key> below a root: the one walk that
// the interpreter's settings builtins and the client's registry helpers share.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/registry/registry.h"

// Opens Software, the maker's key and sub_key in turn below root with the access asked
// for. On failure what was opened is closed again and the answer is false.
bool OpenMakerKeys(platform::HKEY root, std::string_view sub_key, uint32_t access, platform::HKEY keys[3]);
// The same, telling where it failed: -1, or the step (0 Software, 1 the maker's key, 2
// sub_key) with its error in *error.
int32_t OpenMakerKeysAt(platform::HKEY root, std::string_view sub_key, uint32_t access, platform::HKEY keys[3],
                        int32_t* error);

// Creates (or opens) the maker's key and sub_key with full access; Software itself is
// created too when create_software is set, else only opened. Answers -1, or the step that
// failed (0 Software, 1 the maker's key, 2 sub_key) with its error in *error, after closing
// what was opened.
int32_t CreateMakerKeys(platform::HKEY root, std::string_view sub_key, bool create_software, platform::HKEY keys[3],
                        int32_t* error);

// Closes the three keys of a successful open or create.
void CloseMakerKeys(platform::HKEY keys[3]);
