// Buffered byte streams over files: one 8192-byte buffer, used for every sequential file.
// Reading never fails loudly: the end of the file and a failed open both read as byte 4.
#pragma once
#include <cstdint>

#include "platform/files/file.h"

constexpr int32_t kBufStreamBufferSize = 8192;
constexpr int32_t kBufStreamNameSize = 256;
// What BufGetc answers at the end of the file, after a read error and on a failed open.
constexpr int32_t kBufStreamEnd = 4;

struct BufStream {
  int32_t count;     // input: bytes left in the buffer; output: bytes pending
  int32_t position;  // index of the next byte in the buffer
  platform::FileHandle file;  // platform::kInvalidFile when the file did not open
  int32_t failed;    // 1 when the file did not open, or (input) after the end was met
  uint32_t size;     // input and append: the file's size at open; created output: 10000
  int32_t output;    // 1 for output and append streams
  int32_t reserved;
  char name[kBufStreamNameSize];
  uint8_t buffer[kBufStreamBufferSize];
};

// Opens an existing file for reading. A failed open still answers a stream, failed.
BufStream* BufOpenRead(const char* name);
// Creates or truncates a file for writing. A failed open leaves the stream failed; in the
// client configuration it answers null instead.
BufStream* BufCreate(const char* name);
// Opens or creates a file for writing at its end.
BufStream* BufOpenAppend(const char* name);
// The next byte 0-255, or kBufStreamEnd (and the failed flag set) at the end.
int32_t BufGetc(BufStream* stream);
// Appends a byte; writing to a stream whose file did not open is fatal.
void BufPutc(BufStream* stream, int32_t byte);
// Writes what is pending (output); an input stream drops what it had buffered.
void BufFlush(BufStream* stream);
// Flushes, closes the file and frees the stream.
void BufClose(BufStream* stream);

// The same value: the window layer's conversion step where none is needed.
void* Identity(void* value);
