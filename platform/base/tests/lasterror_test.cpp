/*
 * Checks how errno values translate to last-error codes, separately for files and sockets, and
 * that each thread keeps its own last error.
 */
#include "platform/base/lasterror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace platform;

TEST(LastError, MapsErrnoForFilesAndSockets) {
  struct Case {
    int err;
    uint32_t file;
    uint32_t socket;
  } cases[] = {
      {ENOENT, kErrorFileNotFound, kWsaEinval},
      {EACCES, kErrorAccessDenied, kWsaEacces},
      {EEXIST, kErrorFileExists, kWsaEinval},
      {EAGAIN, kErrorLockViolation, kWsaEwouldblock},
      {ECONNRESET, kErrorInvalidFunction, kWsaEconnreset},
      {ECONNREFUSED, kErrorInvalidFunction, kWsaEconnrefused},
  };
  // An errno foreign to one side gets that side's general code, as ENOENT does for sockets.
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorFromErrno(c.err), c.file) << c.err;
    EXPECT_EQ(SocketErrorFromErrno(c.err), c.socket) << c.err;
  }
}

TEST(LastError, BelongsToItsThread) {
  SetLastError(kErrorAccessDenied);
  std::thread([] {
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    SetLastError(kErrorFileNotFound);
  }).join();
  // After join the other thread has stored its error, so an overwrite would show here.
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}
