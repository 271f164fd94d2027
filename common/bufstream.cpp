// Buffered file streams: one 8192-byte buffer per stream, read and written in whole
// buffers. A stream whose file did not open reads as ended and is fatal to write.
#include "common/bufstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/configuration.h"
#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/lasterror.h"

namespace {

constexpr bool kReportForm = kLibraryConfiguration == LibraryConfiguration::kReport;
// What a created output stream records as its size.
constexpr uint32_t kCreatedSize = 10000;

// A new stream record for name. A name too long for the record fails as an open failure;
// the stream keeps as much of it as fits, for messages.
BufStream* NewStream(const char* name, int32_t output, bool* name_fits) {
  auto* stream = static_cast<BufStream*>(Allocate(sizeof(BufStream)));
  stream->fd = -1;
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

// Opens the stream's file with flags; on failure sets the failed flag and the last error.
bool OpenFile(BufStream* stream, int flags) {
  stream->fd = open(stream->name, flags | O_CLOEXEC, 0666);
  if (stream->fd < 0) {
    platform::SetLastFileError(errno);
    stream->failed = 1;
    return false;
  }
  platform::SetLastError(platform::kErrorSuccess);
  return true;
}

uint32_t FileSize(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? static_cast<uint32_t>(info.st_size) : 0;
}

// Writes all of data, going on after interruptions; errors of buffer writes are ignored.
void WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

BufStream* BufOpenRead(const char* name) {
  bool name_fits;
  BufStream* stream = NewStream(name, 0, &name_fits);
  if (name_fits && OpenFile(stream, O_RDONLY)) {
    stream->size = FileSize(stream->fd);
    posix_fadvise(stream->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (kReportForm && stream->failed) Warning("Cannot open file %s because %s", stream->name, LastErrorName());
  return stream;
}

BufStream* BufCreate(const char* name) {
  bool name_fits;
  BufStream* stream = NewStream(name, 1, &name_fits);
  if (name_fits && OpenFile(stream, O_WRONLY | O_CREAT | O_TRUNC)) stream->size = kCreatedSize;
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
  if (name_fits && OpenFile(stream, O_WRONLY | O_CREAT | O_APPEND)) stream->size = FileSize(stream->fd);
  return stream;
}

int32_t BufGetc(BufStream* stream) {
  if (stream->count <= 0) {
    ssize_t got = -1;
    if (stream->fd >= 0) {
      do got = read(stream->fd, stream->buffer, kBufStreamBufferSize);
      while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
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
  if (stream->output && stream->fd >= 0 && stream->count > 0)
    WriteAll(stream->fd, stream->buffer, static_cast<size_t>(stream->count));
  stream->count = 0;
  stream->position = 0;
}

void BufClose(BufStream* stream) {
  BufFlush(stream);
  if (stream->fd >= 0) close(stream->fd);
  Deallocate(stream);
}

void* Identity(void* value) { return value; }
