/*
 * Exercises file handles on real files in a ScratchFolder: opening, reading, writing, seeking,
 * cutting and region locks. Each refused call is checked both by its return value and by the last
 * error it leaves, because that code is what tells one failure from another. The handles are
 * closed before the ScratchFolder goes out of scope and removes the files.
 */
#include "platform/files/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/lasterror.h"
#include "scratch.h"

using namespace platform;

// Success can carry a code too: kOpenAlways and kCreateAlways open there.txt and still leave
// kErrorAlreadyExists, while fresh.txt, which the call has to make, leaves kErrorSuccess.
TEST(File, OpenSetsWindowsErrors) {
  ScratchFolder scratch;
  scratch.Write("there.txt", "old contents");
  std::filesystem::create_directory(scratch / "folder");
  struct Case {
    std::string path;
    Creation creation;
    bool opens;
    uint32_t error;
  } cases[] = {
      {scratch / "missing.txt", kOpenExisting, false, kErrorFileNotFound},
      {scratch / "nofolder/missing.txt", kOpenExisting, false, kErrorPathNotFound},
      {scratch / "nofolder/new.txt", kCreateAlways, false, kErrorPathNotFound},
      {scratch / "there.txt", kCreateNew, false, kErrorFileExists},
      {scratch / "folder", kOpenExisting, false, kErrorAccessDenied},
      {"C:\\x\\CON", kOpenExisting, false, kErrorInvalidName},
      {scratch / "there.txt", kOpenExisting, true, kErrorSuccess},
      {scratch / "there.txt", kOpenAlways, true, kErrorAlreadyExists},
      {scratch / "fresh.txt", kOpenAlways, true, kErrorSuccess},
      {scratch / "there.txt", kCreateAlways, true, kErrorAlreadyExists},
  };
  for (const Case& c : cases) {
    // Puts a code in place that no row expects, so the rows with kErrorSuccess pass only if
    // OpenFile itself resets the error.
    SetLastError(kErrorInvalidFunction);
    FileHandle file = OpenFile(c.path, kGenericRead | kGenericWrite, kShareRead, c.creation);
    EXPECT_EQ(file != kInvalidFile, c.opens) << c.path << " " << c.creation;
    EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.creation;
    if (file != kInvalidFile) CloseFile(file);
  }
  // The last row opened there.txt with kCreateAlways and wrote nothing, so the old contents must
  // be gone.
  EXPECT_EQ(scratch.Read("there.txt"), "") << "create-always truncates";
}

TEST(File, ReadWriteSeekAndCut) {
  ScratchFolder scratch;
  FileHandle file = OpenFile(scratch / "data.bin", kGenericRead | kGenericWrite, 0, kCreateNew);
  ASSERT_NE(file, kInvalidFile);
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  // Four back from the end of ten bytes is offset 6, so the 16-byte read that follows comes back
  // with the 4 bytes left.
  EXPECT_EQ(SeekFile(file, -4, SeekOrigin::kEnd), 6);
  char text[16] = {};
  ASSERT_TRUE(ReadFile(file, text, sizeof text, &done));
  EXPECT_EQ(std::string(text, done), "6789");
  ASSERT_TRUE(ReadFile(file, text, sizeof text, &done));
  EXPECT_EQ(done, 0u) << "the end of the file is a successful read of nothing";

  EXPECT_EQ(SeekFile(file, -1, SeekOrigin::kBegin), -1);
  EXPECT_EQ(GetLastError(), kErrorNegativeSeek);
  EXPECT_EQ(SeekFile(file, 3, SeekOrigin::kBegin), 3);
  // The file is cut at the current position, so the seek to 3 decides the new size and bytes 0 to
  // 2 stay.
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(FileSize(file), 3);
  EXPECT_TRUE(CloseFile(file));
  EXPECT_FALSE(CloseFile(file));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(scratch.Read("data.bin"), "012");
}

// Locks belong to the open file, not to the process: closing another handle of the same
// file must not drop them, and a second handle in the same process conflicts.
TEST(File, RegionLocksBelongToTheHandle) {
  ScratchFolder scratch;
  scratch.Write("lock.acc", "12345678");
  std::string path = scratch / "lock.acc";
  FileHandle first = OpenFile(path, kGenericRead | kGenericWrite, kShareRead | kShareWrite, kOpenExisting);
  FileHandle second = OpenFile(path, kGenericRead | kGenericWrite, kShareRead | kShareWrite, kOpenExisting);
  ASSERT_NE(first, kInvalidFile);
  ASSERT_NE(second, kInvalidFile);

  ASSERT_TRUE(LockRegion(first, 0, 8, LockMode::kExclusive, false));
  // Classic POSIX record locks would be dropped by closing this handle, and the first two rows
  // below would then be granted.
  FileHandle third = OpenFile(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting);
  CloseFile(third);

  // The lock of the first handle covers bytes 0 to 7. Offset 4 lies inside it and {7, 100} meets
  // it in byte 7 alone, while 8 is the first free byte.
  struct Case {
    uint64_t offset, length;
    LockMode mode;
    bool granted;
  } cases[] = {
      {4, 4, LockMode::kExclusive, false},
      {7, 100, LockMode::kShared, false},
      {8, 8, LockMode::kExclusive, true},
      {1000, 0, LockMode::kExclusive, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockRegion(second, c.offset, c.length, c.mode, false), c.granted) << c.offset;
    EXPECT_EQ(GetLastError(), c.granted ? kErrorSuccess : kErrorLockViolation) << c.offset;
  }
  ASSERT_TRUE(UnlockRegion(first, 0, 8));
  EXPECT_TRUE(LockRegion(second, 0, 8, LockMode::kShared, false));
  EXPECT_TRUE(LockRegion(first, 0, 8, LockMode::kShared, false)) << "shared locks share";
  CloseFile(first);
  CloseFile(second);
}
