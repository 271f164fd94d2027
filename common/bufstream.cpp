// Buffered file streams: one 8192-byte buffer per stream, read and written in whole
// buffers. A stream whose file did not open reads as ended and is fatal to write.
#include "common/bufstream.h"

#include <fcntl.h>

#include <cstring>

#include "common/configuration.h"
#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"

namespace {

constexpr bool kReportForm = kLibraryConfiguration == LibraryConfiguration::kReport;
// What a created output stream records as its size.
constexpr uint32_t kCreatedSize = 10000;

// A new stream record for name. A name too long for the record fails as an open failure;
// the stream keeps as much of it as fits, for messages.
BufStream* NewStream(const char* name, int32_t output, bool* name_fits) {
  auto* stream = static_cast<BufStream*>(Allocate(sizeof(BufStream)));
  stream->file = platform::kInvalidFile;
  stream->output = output;
  size_t length = std::strlen(name);
  *name_fits = length < kBufStreamNameSize;
  std::memcpy(stream->name, name, *name_fits ? length : kBufStreamNameSize - 1);
  if (!*name_fits) {
    stream->failed = 1;
    platform::SetLastError(platform::kErrorFilenameExcedRange);
  }
  return stream;
}

// Opens the stream's file; a failure sets the failed flag (the layer sets the last error).
bool OpenStreamFile(BufStream* stream, uint32_t access, uint32_t share, platform::Creation creation) {
  stream->file = platform::OpenFile(stream->name, access, share, creation);
  if (stream->file == platform::kInvalidFile) stream->failed = 1;
  return !stream->failed;
}

// The file's size as the record keeps it (32 bits, as the original's DWORD).
uint32_t StreamFileSize(BufStream* stream) {
  int64_t size = platform::FileSize(stream->file);
  return size > 0 ? static_cast<uint32_t>(size) : 0;
}

}  // namespace

BufStream* BufOpenRead(const char* name) {
  bool name_fits;
  BufStream* stream = NewStream(name, 0, &name_fits);
  if (name_fits && OpenStreamFile(stream, platform::kGenericRead, platform::kShareRead | platform::kShareWrite,
                                   platform::kOpenExisting)) {
    stream->size = StreamFileSize(stream);
    posix_fadvise(stream->file, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (kReportForm && stream->failed) Warning("Cannot open file %s because %s", stream->name, LastErrorName());
  return stream;
}

BufStream* BufCreate(const char* name) {
  bool name_fits;
  BufStream* stream = NewStream(name, 1, &name_fits);
  if (name_fits && OpenStreamFile(stream, platform::kGenericWrite, 0, platform::kCreateAlways))
    stream->size = kCreatedSize;
  if (!stream->failed) return stream;
  if constexpr (kLibraryConfiguration == LibraryConfiguration::kClient) {
    Deallocate(stream);
    return nullptr;
  }
  if (kReportForm) Warning("Cannot create file %s because %s", stream->name, LastErrorName());
  return stream;
}

BufStream* BufOpenAppend(const char* name) {
  bool name_fits;
  BufStream* stream = NewStream(name, 1, &name_fits);
  if (name_fits && OpenStreamFile(stream, platform::kGenericWrite, platform::kShareRead, platform::kOpenAlways)) {
    stream->size = StreamFileSize(stream);
    platform::SeekFile(stream->file, 0, platform::SeekOrigin::kEnd);
  }
  return stream;
}

int32_t BufGetc(BufStream* stream) {
  if (stream->count <= 0) {
    uint32_t got = 0;
    if (stream->file == platform::kInvalidFile ||
        !platform::ReadFile(stream->file, stream->buffer, kBufStreamBufferSize, &got) || got == 0) {
      stream->failed = 1;
      return kBufStreamEnd;
    }
    stream->count = static_cast<int32_t>(got);
    stream->position = 0;
  }
  --stream->count;
  return stream->buffer[stream->position++];
}

void BufPutc(BufStream* stream, int32_t byte) {
  if (stream->failed) FatalError("output to file %s, failed: %s", stream->name, LastErrorName());
  stream->buffer[stream->position++] = static_cast<uint8_t>(byte);
  ++stream->count;
  if (stream->count == kBufStreamBufferSize) BufFlush(stream);
}

void BufFlush(BufStream* stream) {
  // Errors of buffer writes are not reported: the stream's callers have no way to answer them.
  uint32_t written;
  if (stream->output && stream->file != platform::kInvalidFile && stream->count > 0)
    platform::WriteFile(stream->file, stream->buffer, static_cast<uint32_t>(stream->count), &written);
  stream->count = 0;
  stream->position = 0;
}

void BufClose(BufStream* stream) {
  BufFlush(stream);
  if (stream->file != platform::kInvalidFile) platform::CloseFile(stream->file);
  Deallocate(stream);
}

void* Identity(void* value) { return value; }
