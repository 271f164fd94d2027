/*
 * Checks the operations that work on paths rather than handles: deleting, moving, copying,
 * folders, attributes and the current folder. The tests run as sequences on one set of files, so a
 * refused step must leave its files as they were for the steps after it. A refusal is followed at
 * once by a look at the last error, before another call can replace it.
 */
#include "platform/files/fileops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/lasterror.h"
#include "platform/files/fileinfo.h"
#include "platform/paths/paths.h"
#include "scratch.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(FileOps, DeleteMoveAndCopyKeepWindowsRules) {
  ScratchFolder scratch;
  scratch.Write("a.txt", "alpha");
  scratch.Write("b.txt", "beta");
  scratch.Write("locked.txt", "read only");
  ASSERT_TRUE(SetFileAttributes(scratch / "locked.txt", kAttributeReadOnly));

  // A missing file in a folder that exists and a missing folder on the way give different codes.
  EXPECT_FALSE(DeleteFile(scratch / "missing.txt"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(DeleteFile(scratch / "nofolder/missing.txt"));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  EXPECT_FALSE(DeleteFile(scratch / "locked.txt"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);

  EXPECT_FALSE(MoveFile(scratch / "a.txt", scratch / "b.txt"));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_EQ(scratch.Read("b.txt"), "beta") << "a refused move keeps the target";
  EXPECT_FALSE(MoveFile(scratch / "a.txt", scratch / "nofolder/a.txt"));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);

  // With true as the last argument an existing target is refused, and the code is
  // kErrorFileExists, not the kErrorAlreadyExists that MoveFile gives for the same situation.
  EXPECT_FALSE(CopyFile(scratch / "a.txt", scratch / "b.txt", true));
  EXPECT_EQ(GetLastError(), kErrorFileExists);
  // Leave to replace the target does not reach a read-only one, whose contents must survive.
  EXPECT_FALSE(CopyFile(scratch / "a.txt", scratch / "locked.txt", false));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(scratch.Read("locked.txt"), "read only");

  // One billion seconds after 1970 lies far in the past, so a copy stamped with the time of
  // copying could not pass the check below.
  uint64_t old_time = FileTimeFromTimespec({1000000000, 0});
  FileHandle a = OpenFile(scratch / "a.txt", kGenericWrite, 0, kOpenExisting);
  ASSERT_TRUE(SetFileTimes(a, nullptr, &old_time));
  CloseFile(a);
  ASSERT_TRUE(CopyFile(scratch / "a.txt", scratch / "b.txt", false));
  EXPECT_EQ(scratch.Read("b.txt"), "alpha");
  FileInfo copied;
  ASSERT_TRUE(GetFileInfo(scratch / "b.txt", &copied));
  EXPECT_EQ(copied.times.write, old_time) << "a copy keeps the last-write time";

  ASSERT_TRUE(MoveFile(scratch / "a.txt", scratch / "c.txt"));
  EXPECT_FALSE(fs::exists(scratch / "a.txt"));
  EXPECT_EQ(scratch.Read("c.txt"), "alpha");
  ASSERT_TRUE(DeleteFile(scratch / "c.txt"));
  EXPECT_FALSE(fs::exists(scratch / "c.txt"));
}

TEST(FileOps, FoldersAndAttributes) {
  ScratchFolder scratch;
  scratch.Write(".hidden", "");
  scratch.Write("plain.txt", "");
  ASSERT_TRUE(CreateDirectory(scratch / "Sub"));
  EXPECT_FALSE(CreateDirectory(scratch / "Sub"));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_FALSE(CreateDirectory(scratch / "no/Sub"));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);

  scratch.Write("Sub/inside.txt", "");
  EXPECT_FALSE(RemoveDirectory(scratch / "Sub"));
  EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
  // A path that exists but is a file gets a code of its own, neither "not found" nor "not empty".
  EXPECT_FALSE(RemoveDirectory(scratch / "plain.txt"));
  EXPECT_EQ(GetLastError(), kErrorDirectory);

  // The missing path has to stay the last row, because the check after the loop reads the error
  // left by that call. The leading dot alone makes .hidden a hidden file.
  struct Case {
    std::string path;
    uint32_t attributes;
  } cases[] = {
      {scratch / "plain.txt", kAttributeArchive},
      {scratch / ".hidden", kAttributeArchive | kAttributeHidden},
      {scratch / "Sub", kAttributeDirectory},
      {scratch / "missing", kInvalidFileAttributes},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributes(c.path), c.attributes) << c.path;
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);

  ASSERT_TRUE(SetFileAttributes(scratch / "plain.txt", kAttributeReadOnly | kAttributeArchive));
  EXPECT_EQ(GetFileAttributes(scratch / "plain.txt"), kAttributeReadOnly | kAttributeArchive);
  // kAttributeNormal takes read-only away again, and the file reads back as kAttributeArchive,
  // just as it did before any attribute was set.
  ASSERT_TRUE(SetFileAttributes(scratch / "plain.txt", kAttributeNormal));
  EXPECT_EQ(GetFileAttributes(scratch / "plain.txt"), kAttributeArchive);
}

TEST(FileOps, CurrentFolderReadsBackInWindowsForm) {
  std::string drive_c = *MapPath("C:\\");
  fs::create_directories(drive_c + "/Work Folder");
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that run later in it.
  std::string before = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectory("c:\\work folder"));
  // The folder was entered in lower case but reads back with the capital drive letter and the
  // spelling it has on disk.
  EXPECT_EQ(GetCurrentDirectory(), "C:\\Work Folder");
  EXPECT_FALSE(SetCurrentDirectory("C:\\missing"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  fs::current_path(before);
  // File times count 100 ns steps from 1601; 1970 is 11644473600 seconds later, which times
  // 10000000 gives this number.
  EXPECT_EQ(FileTimeFromTimespec({0, 0}), 116444736000000000u);
}
