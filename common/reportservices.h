// Services that only the report programs' form of the common library has: a bitmap saved
// as a BMP file, the names of a disc recorder's result codes, and plain wrappers of the
// host-name and environment calls.
#pragma once
#include <cstdint>

namespace platform {
class Bitmap;
}

// Writes the bitmap as a BMP file; a bitmap without pixels or a file that cannot be
// written is fatal.
void CreateBMPFile(const char* fileName, const platform::Bitmap& bitmap);
// The name of a disc recorder driver's result code; "UNDEFINED_ERROR_CODE" for others.
const char* DeviceErrorName(int32_t code);
// The computer's name, NUL-terminated and cut to the buffer's size: 0, or -1 when the
// system cannot tell it (the buffer then holds an empty text).
int32_t ReadHostName(char* buffer, int32_t size);
// Sets (or, with a null value, removes) a variable of the environment the report's
// children get: true on success.
bool SetEnv(const char* name, const char* value);
