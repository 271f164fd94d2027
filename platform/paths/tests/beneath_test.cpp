/*
 * Exercises OpenBeneath, ResolveBeneath and MakeFolderBeneath on a real folder tree in /tmp. Each
 * test gets a fresh tree with a base folder, a file outside it and two symbolic links, one leading
 * out and one staying in. The tests check the result, the last error and, where something could
 * have been made, the disk itself.
 */
#include "platform/paths/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/lasterror.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvo-beneath-XXXXXX";
    root_ = mkdtemp(pattern);
    base_ = root_ + "/base";
    fs::create_directories(base_ + "/Sub");
    std::ofstream(base_ + "/Sub/File.txt") << "inside";
    std::ofstream(root_ + "/secret.txt") << "outside";
    // "out" leads to the folder above the base, so out/secret.txt names a file that exists; a
    // refusal cannot come from a missing file.
    fs::create_directory_symlink(root_, base_ + "/out");
    // A relative target is resolved from the folder holding the link, so this one stays within the
    // base.
    fs::create_directory_symlink("Sub", base_ + "/inside");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string root_, base_;
};
}  // namespace

TEST_F(BeneathTest, RefusesNamesThatLeaveTheBase) {
  // "Sub/.." would end at the base itself and is still refused: a name with ".." is not worked out
  // first.
  const char* names[] = {"",        "..\\secret.txt", "Sub\\..\\..\\secret.txt", "/etc/passwd",
                         "\\x",     "C:\\x",          "C:x",                     "CON",
                         "Sub\\AUX.txt", "a:b",        "\\\\server\\share",       "Sub/..",
                         "Sub/.. ", "*.txt",          "line\nbreak"};
  for (const char* name : names) {
    // Reset for each name, or the error left by the one before could satisfy the check.
    SetLastError(kErrorSuccess);
    EXPECT_EQ(OpenBeneath(base_, name, O_RDONLY), -1) << name;
    EXPECT_EQ(GetLastError(), kErrorInvalidName) << name;
    EXPECT_FALSE(ResolveBeneath(base_, name)) << name;
  }
}

TEST_F(BeneathTest, SymbolicLinkCannotEscape) {
  EXPECT_EQ(OpenBeneath(base_, "out/secret.txt", O_RDONLY), -1);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(ResolveBeneath(base_, "out\\secret.txt"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(ResolveBeneath(base_, "out\\new.txt"));
  EXPECT_EQ(OpenBeneath(base_, "out/new.txt", O_WRONLY | O_CREAT, 0600), -1);
  // A refused open with O_CREAT must not leave a file behind at the link's target.
  EXPECT_FALSE(fs::exists(root_ + "/new.txt"));

  int fd = OpenBeneath(base_, "inside\\File.txt", O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST_F(BeneathTest, OpensInStoredCaseAndReportsMissingNames) {
  int fd = OpenBeneath(base_, "sub\\FILE.TXT", O_RDONLY);
  ASSERT_GE(fd, 0);
  char text[16] = {};
  // "inside" is 6 bytes, and the zero-filled buffer ends the string for the next check.
  EXPECT_EQ(read(fd, text, sizeof text), 6);
  EXPECT_STREQ(text, "inside");
  close(fd);
  // Trailing dots and blanks are dropped and stored case is used. A missing last name, as in the
  // next check, keeps the case it was written in.
  EXPECT_EQ(ResolveBeneath(base_, "SUB/file.txt. ").value_or(""), base_ + "/Sub/File.txt");
  EXPECT_EQ(ResolveBeneath(base_, "sub/new.txt").value_or(""), base_ + "/Sub/new.txt");

  EXPECT_EQ(OpenBeneath(base_, "Sub/missing.txt", O_RDONLY), -1);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // A missing folder on the way gives another error than a missing last name.
  EXPECT_EQ(OpenBeneath(base_, "Nofolder/missing.txt", O_RDONLY), -1);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);

  // O_EXCL makes the open fail on an existing file, so a descriptor proves that this call made it.
  // The check below shows it landed in "Sub", not in a new "sub".
  fd = OpenBeneath(base_, "sub/created.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(fs::exists(base_ + "/Sub/created.txt"));
}

TEST_F(BeneathTest, MakesFoldersOnlyBeneathTheBase) {
  EXPECT_TRUE(MakeFolderBeneath(base_, "sub\\New\\Deeper\\"));
  EXPECT_TRUE(fs::is_directory(base_ + "/Sub/New/Deeper"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(MakeFolderBeneath(base_, "Sub/New"));
  EXPECT_TRUE(MakeFolderBeneath(base_, "inside/Made"));
  EXPECT_TRUE(fs::is_directory(base_ + "/Sub/Made"));

  struct Case {
    const char* name;
    // "out" alone is refused although its target is an existing folder, and a file standing where
    // a folder is needed gives the path error.
    uint32_t error;
  } refused[] = {
      {"out/escaped", kErrorAccessDenied},
      {"out", kErrorAccessDenied},
      {"../escaped", kErrorInvalidName},
      {"/tmp/escaped", kErrorInvalidName},
      {"Sub/File.txt/below", kErrorPathNotFound},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(MakeFolderBeneath(base_, c.name)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(root_ + "/escaped"));
}
