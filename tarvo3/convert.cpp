// The record-file conversion: streams data.acc through a window, checks each record and
// copies it to the next 4-byte boundary of an output buffer, then writes the admin record
// with the end pointer in 4-byte units and a fresh checksum. Damage stops it before anything
// replaces an earlier data.a34: a bad admin record, an end pointer outside the records, a
// record that is cut short or has a bad checksum.
#include "tarvo3/convert.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"

using namespace platform::bytes;

namespace {

// The input window and the output buffer are each read or written whole by one call, and
// small enough that both stay in the processor's cache between the read, the checksum and
// the write: larger ones come back from memory and make the conversion slower.
constexpr size_t kChunk = 256u << 10;
// Records are read whole into this much; a larger size field cannot be a record.
constexpr uint32_t kReadBuffer = dbfiles::kMaxRecordSize;
// A record's size and checksum words: no record is smaller.
constexpr uint32_t kRecordHeaderSize = 4;
constexpr int kInvalidHandle = -1;

int ErrorCode(int err) { return static_cast<int>(platform::FileErrorFromErrno(err)); }

// Sequential reader of data.acc that keeps at least one whole record in view.
class InputWindow {
 public:
  explicit InputWindow(int fd) : fd_(fd), bytes_(kChunk + kReadBuffer) {}

  bool Holds(uint64_t position, uint32_t need) const { return position + need <= start_ + length_; }

  // Moves the window to start at position and fills it; answers how many of the needed
  // bytes are in view (fewer at the end of the file), or -1 with the error code set on a
  // failed read. Bytes handed out before are no longer valid.
  long Load(uint64_t position, uint32_t need) {
    const size_t keep = position < start_ + length_ ? static_cast<size_t>(start_ + length_ - position) : 0;
    if (keep > 0) std::memmove(bytes_.data(), bytes_.data() + (position - start_), keep);
    start_ = position;
    length_ = keep;
    while (length_ < bytes_.size()) {
      const ssize_t n = pread(fd_, bytes_.data() + length_, bytes_.size() - length_,
                              static_cast<off_t>(start_ + length_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = ErrorCode(errno);
        return -1;
      }
      if (n == 0) break;
      length_ += static_cast<size_t>(n);
    }
    return static_cast<long>(length_ < need ? length_ : need);
  }

  const uint8_t* At(uint64_t position) const { return bytes_.data() + (position - start_); }
  int error() const { return error_; }

 private:
  int fd_;
  std::vector<uint8_t> bytes_;
  uint64_t start_ = 0;
  size_t length_ = 0;
  int error_ = 0;
};

// Collects the records to write, each followed by the zero padding that moves the next to
// a 4-byte boundary, in one buffer written whole when full.
class OutputBuffer {
 public:
  OutputBuffer(int fd, uint64_t position)
      : fd_(fd), position_(position), bytes_(new uint8_t[kChunk + kReadBuffer + 4]) {}

  // Where the next record goes: there is room for the largest record.
  uint8_t* End() { return bytes_.get() + length_; }

  // Takes the record of size bytes placed at End(), pads it and writes the buffer out once
  // it is full; false when a write failed.
  bool Take(uint32_t size) {
    length_ += size;
    while (length_ % 4 != 0) bytes_[length_++] = 0;
    return length_ < kChunk || Flush();
  }

  bool Flush() {
    for (size_t done = 0; done < length_;) {
      const ssize_t n = pwrite(fd_, bytes_.get() + done, length_ - done, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = ErrorCode(n < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<size_t>(n);
      position_ += static_cast<uint64_t>(n);
    }
    length_ = 0;
    return true;
  }

  int error() const { return error_; }

 private:
  const int fd_;
  uint64_t position_;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_ = 0;
  int error_ = 0;
};

bool WriteAll(int fd, const uint8_t* bytes, size_t count, uint64_t offset, int& error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = ErrorCode(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A run killed before it renamed its output leaves ".data.a34.PID.tmp" behind: the file of
// a process that is gone is removed; a run still going keeps its own.
void RemoveLeftTemporaries() {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(".", failed)) {
    const std::string name = entry.path().filename().string();
    const std::string prefix = ".data.a34.";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) unlink(name.c_str());
  }
}

// The console may be a window that closes with the program: give its reader time.
void PauseForConsole() {
  if (isatty(STDOUT_FILENO)) sleep(10);
}

// Copies the records from 1024 up to the end pointer; answers the output end, or -1 after
// reporting a failure.
int64_t CopyRecords(FILE* out, int input, int output, uint32_t pointer) {
  InputWindow in(input);
  OutputBuffer written(output, dbfiles::kAdminSize);
  // Brings bytes [from, from + need) into view; answers the bytes in view or -1 after
  // reporting a failure.
  auto view = [&](uint64_t from, uint32_t need) -> long {
    if (in.Holds(from, need)) return need;
    const long seen = in.Load(from, need);
    if (seen < 0) std::fprintf(out, "ReadFile error %d\n", in.error());
    return seen;
  };
  uint64_t from = dbfiles::kAdminSize;
  uint64_t to = dbfiles::kAdminSize;
  while (from < pointer) {
    long seen = view(from, kRecordHeaderSize);
    if (seen < 0) return -1;
    const unsigned long long at = from;
    if (seen < static_cast<long>(kRecordHeaderSize)) {
      std::fprintf(out, "data.acc ends inside the record at %llu, conversion stopped\n", at);
      return -1;
    }
    const uint32_t size = GetU16(in.At(from));
    if (size < kRecordHeaderSize) {
      std::fprintf(out, "Record of size %u at %llu, conversion stopped\n", size, at);
      return -1;
    }
    if (size > kReadBuffer) {
      std::fprintf(out, "Record of size %u at %llu is larger than the read buffer, conversion stopped\n", size, at);
      return -1;
    }
    if (from + size > pointer) {
      std::fprintf(out, "DBasePointer %u lies inside the record at %llu, conversion stopped\n", pointer, at);
      return -1;
    }
    seen = view(from, size);
    if (seen < 0) return -1;
    if (static_cast<uint32_t>(seen) < size) {
      std::fprintf(out, "data.acc ends inside the record at %llu, conversion stopped\n", at);
      return -1;
    }
    // Copied to the output as its checksum is taken; it counts only once the checksum holds.
    if (dbfiles::CopyRecordSummed(written.End(), in.At(from), size) != GetU16(in.At(from) + 2)) {
      std::fprintf(out, "Bad record checksum at %llu, conversion stopped\n", at);
      return -1;
    }
    if (!written.Take(size)) return std::fprintf(out, "WriteFile error %d\n", written.error()), -1;
    from += size;
    to += (size + 3) / 4 * 4;
  }
  if (!written.Flush()) return std::fprintf(out, "WriteFile error %d\n", written.error()), -1;
  return static_cast<int64_t>(to);
}

}  // namespace

int ConvertRecordFile(FILE* out) {
  const int input = open("data.acc", O_RDONLY | O_CLOEXEC);
  RemoveLeftTemporaries();
  const std::string temporary = ".data.a34." + std::to_string(getpid()) + ".tmp";
  const int output = input < 0 ? kInvalidHandle
                               : open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  char folder[PATH_MAX] = "";
  if (getcwd(folder, sizeof folder) == nullptr) std::strcpy(folder, ".");
  std::fprintf(out, "Current Directory %s\n", folder);
  if (input < 0 || output < 0) {
    if (input < 0) {
      std::fprintf(out, "Cannot open data.acc, h = %d\n", kInvalidHandle);
    } else {
      std::fprintf(out, "Cannot open data.a34, g = %d\n", kInvalidHandle);
      close(input);
    }
    std::fflush(out);
    PauseForConsole();
    return 1;
  }

  auto fail = [&]() {
    close(input);
    close(output);
    unlink(temporary.c_str());
    return 1;
  };

  uint8_t admin[dbfiles::kAdminSize];
  ssize_t got = pread(input, admin, sizeof admin, 0);
  if (got < 0) return std::fprintf(out, "ReadFile error %d\n", ErrorCode(errno)), fail();
  if (got < static_cast<ssize_t>(sizeof admin)) {
    return std::fprintf(out, "ReadFile error %d\n", static_cast<int>(platform::kErrorHandleEof)), fail();
  }
  const uint32_t pointer = GetU32(admin + 4);
  std::fprintf(out, "w = %u, DBasePointer = %u\n", static_cast<unsigned>(got), pointer);
  if (GetU16(admin) != dbfiles::kAdminSize) {
    return std::fprintf(out, "Admin record of size %u at 0, conversion stopped\n", GetU16(admin)), fail();
  }
  if (dbfiles::RecordChecksum(admin, dbfiles::kAdminSize) != GetU16(admin + 2)) {
    return std::fprintf(out, "Bad admin record checksum at 0, conversion stopped\n"), fail();
  }
  if (pointer < dbfiles::kAdminSize) {
    return std::fprintf(out, "DBasePointer %u is below the first record at %u, conversion stopped\n", pointer,
                        dbfiles::kAdminSize),
           fail();
  }

  // The input is read once from start to end. The output is at least as long as the
  // records it holds, so their room is claimed at once: a disk too small for it fails here,
  // before anything is copied; where the file system cannot claim room ahead, the writes find
  // out. A damaged end pointer beyond the file claims no more than the file holds.
  posix_fadvise(input, 0, 0, POSIX_FADV_SEQUENTIAL);
  struct stat inputStatus;
  const off_t records = fstat(input, &inputStatus) == 0 ? std::min<off_t>(pointer, inputStatus.st_size) : 0;
  if (records > 0 && fallocate(output, 0, 0, records) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
    return std::fprintf(out, "WriteFile error %d\n", ErrorCode(errno)), fail();
  }
  const int64_t end = CopyRecords(out, input, output, pointer);
  if (end < 0) return fail();
  std::fprintf(out, "Done, DBP34.QuadPart = %llu\n", static_cast<unsigned long long>(end));

  // The pointer changed, so the checksum is made anew.
  PutU32(admin + 4, static_cast<uint32_t>(end / 4));
  dbfiles::SealRecord(admin, dbfiles::kAdminSize);
  int error = 0;
  if (!WriteAll(output, admin, sizeof admin, 0, error)) return std::fprintf(out, "WriteFile error %d\n", error), fail();
  close(input);
  if (close(output) != 0 || rename(temporary.c_str(), "data.a34") != 0) {
    std::fprintf(out, "WriteFile error %d\n", ErrorCode(errno));
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
