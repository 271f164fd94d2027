// Operating-system helpers of the client: a file's base name, reading and setting its
// last-write time, and the client's values under the maker's registry key.
#pragma once
#include <cstdint>
#include <string>

// The part of the path after its last separator and before the first dot that follows it
// (at most 127 characters); empty for a name without a dot or starting with one.
std::string FileBaseName(const char* path);

// The file's last-write time (a FILETIME), with the low 32 bits of its size in *size; both
// 0 when the file cannot be opened.
uint64_t Modified(const char* fileName, int32_t* size);
// Sets the file's last-write time; nothing when the file cannot be opened.
void FileSetTime(const char* fileName, uint64_t fileTime);

// The string value of HKEY_CURRENT_USER\Software\Quillan Computer\<key>, copied into the
// buffer; null when it is missing, does not fit or is not a string.
char* GetRegistryValue(const char* key, const char* value, char* buffer, int32_t bufferSize);
// Writes a string value there, making the keys on the way; a failure is a warning.
void NrvIncReg(const char* key, const char* value, const char* text);
