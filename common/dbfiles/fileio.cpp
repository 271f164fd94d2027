// Positioned reads and writes of the database files.
#include "common/dbfiles/fileio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace dbfiles {

void ReadAt(int fd, uint8_t* buffer, uint32_t count, uint64_t offset, const char* what) {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const uint32_t code = platform::SetLastFileError(errno);
      FatalError("%s read failed %s", what, ErrorName(static_cast<int32_t>(code)));
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  std::memset(buffer + done, 0, count - done);
}

void WriteAt(int fd, const uint8_t* buffer, uint32_t count, uint64_t offset, const char* what) {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const uint32_t code = platform::SetLastFileError(n < 0 ? errno : ENOSPC);
      FatalError("%s write failed %s", what, ErrorName(static_cast<int32_t>(code)));
    }
    done += static_cast<uint32_t>(n);
  }
}

}  // namespace dbfiles
