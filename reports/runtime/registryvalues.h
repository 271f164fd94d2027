// Registry values of a report under the maker's key of the current user
// (Software\Quillan Computer\<key>): text values read and written. Failures warn and never
// stop the report.
#pragma once
#include <string>

// The value's text (at most 256 bytes), or the empty text after a warning.
std::string RegistryValue(const char* key, const char* valueName);
// Creates the key when missing and sets the value to the text.
void CheckRegistry(const char* key, const char* valueName, const char* text);
