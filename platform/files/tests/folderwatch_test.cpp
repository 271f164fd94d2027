/*
 * Makes real changes in a scratch folder and checks which of them signal a watch, how long the
 * signal lasts and how Start fails. Each watch is started before the change it should see, and the
 * change is complete before Wait is called. Expected signals get up to a second, while expected
 * silence is checked with Wait(0), so the quiet cases cost no time.
 */
#include "platform/files/folderwatch.h"

#include <gtest/gtest.h>

#include "platform/base/lasterror.h"
#include "scratch.h"

using namespace platform;
namespace fs = std::filesystem;

// inotify queues an event before the call that caused it returns, so a watch that has not
// seen a change by Wait(0) after it never will.
TEST(FolderWatch, SignalsUntilRearmed) {
  ScratchFolder scratch;
  std::unique_ptr<FolderWatch> watch = FolderWatch::Start(scratch.path(), false, kNotifyFileName);
  ASSERT_TRUE(watch);
  EXPECT_FALSE(watch->Wait(0));
  EXPECT_EQ(GetLastError(), kWaitTimeout);

  scratch.Write("new.txt", "x");
  EXPECT_TRUE(watch->Wait(1000));
  EXPECT_TRUE(watch->Wait(0)) << "stays signalled until re-armed";
  watch->Rearm();
  // The queued event for new.txt must not signal the watch again once it is re-armed.
  EXPECT_FALSE(watch->Wait(0));

  fs::rename(scratch / "new.txt", scratch / "renamed.txt");
  EXPECT_TRUE(watch->Wait(1000));
}

TEST(FolderWatch, KindsAndSubtree) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "below");
  // The rows share one folder, but each starts its own watch, so changes made by earlier rows do
  // not count. An inotify watch does not reach into subfolders: for "later", the new folder can be
  // watched only once its creation is noticed, and c.txt may already be there by then. The row
  // passes only if such files are found as well, since making the folder is no kNotifyFileName
  // change.
  struct Case {
    const char* what;
    bool subtree;
    uint32_t filter;
    std::function<void()> change;
    bool signalled;
  } cases[] = {
      {"file in a folder below, no subtree", false, kNotifyFileName,
       [&] { scratch.Write("below/a.txt", ""); }, false},
      {"file in a folder below, subtree", true, kNotifyFileName, [&] { scratch.Write("below/b.txt", ""); }, true},
      {"file in a folder made after the start", true, kNotifyFileName,
       [&] {
         fs::create_directory(scratch / "later");
         scratch.Write("later/c.txt", "");
       },
       true},
      {"folder made, only files asked for", false, kNotifyFileName, [&] { fs::create_directory(scratch / "d"); },
       false},
      {"folder made, folders asked for", false, kNotifyDirName, [&] { fs::create_directory(scratch / "e"); }, true},
      {"file written, last write asked for", false, kNotifyLastWrite, [&] { scratch.Write("f.txt", "more"); },
       true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FolderWatch> watch = FolderWatch::Start(scratch.path(), c.subtree, c.filter);
    ASSERT_TRUE(watch) << c.what;
    c.change();
    if (c.signalled) {
      EXPECT_TRUE(watch->Wait(1000)) << c.what;
    } else {
      EXPECT_FALSE(watch->Wait(0)) << c.what;
    }
  }
}

TEST(FolderWatch, MissingFolderFails) {
  ScratchFolder scratch;
  EXPECT_FALSE(FolderWatch::Start(scratch / "missing", false, kNotifyFileName));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(FolderWatch::Start(scratch / "missing/deeper", true, kNotifyFileName));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  // The folder exists here, so the empty filter alone must make Start fail.
  EXPECT_FALSE(FolderWatch::Start(scratch.path(), false, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}
