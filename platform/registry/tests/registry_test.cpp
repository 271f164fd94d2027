// Registry handles over the root files of a private desktop: values and their kinds, rights,
// deletion, damaged files, and processes writing at once.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/lasterror.h"
#include "platform/registry/regstore.h"

namespace platform {
namespace {

// The registry answers codes as int32_t.
constexpr int32_t kFileNotFound = kErrorFileNotFound, kAccessDenied = kErrorAccessDenied,
                  kInvalidHandle = kErrorInvalidHandle, kMoreData = kErrorMoreData, kNoMoreItems = kErrorNoMoreItems;

// A file that can't be opened reads as an empty string, which ParseRegistryText accepts.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own pair of root files, so no test sees the keys of another or of the real
// user.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it can't be a constant string.
    char pattern[] = "/tmp/tarvo-registry-XXXXXX";
    desktop_ = mkdtemp(pattern);
    // This folder must exist before the first registry call, because RegistryFolder uses the
    // desktop only when it is there.
    mkdir((desktop_ + "/registry").c_str(), 0700);
    setenv("TARVO_DESKTOP", desktop_.c_str(), 1);
  }
  void TearDown() override {
    // Entries can't be removed from a folder without its write bit, so the bit is restored before
    // the cleanup.
    chmod((desktop_ + "/registry").c_str(), 0700);
    std::filesystem::remove_all(desktop_);
  }
  std::string desktop_;
};

TEST_F(RegistryTest, ValuesComeBackWithTheirKindsThroughAnyHandle) {
  HKEY key;
  uint32_t disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(kHkeyCurrentUser, "Software\\Quillan Computer\\Printing", "", kKeyAllAccess, &key,
                           &disposition), 0);
  // The disposition speaks of the last key of the path. "Software" is already there in a fresh
  // root.
  EXPECT_EQ(disposition, kRegCreatedNewKey);
  uint8_t dword[4] = {1, 2, 3, 4};
  EXPECT_EQ(RegSetValueEx(key, "Copies", kRegDword, dword, 4), 0);
  // The size of 4 counts the closing zero byte, which is stored like the others.
  EXPECT_EQ(RegSetValueEx(key, "Last", kRegSz, "abc", 4), 0);
  EXPECT_EQ(RegCloseKey(key), 0);
  EXPECT_EQ(RegCloseKey(key), kInvalidHandle);

  HKEY again;
  ASSERT_EQ(RegOpenKeyEx(kHkeyCurrentUser, "SOFTWARE\\quillan computer", kKeyRead, &again), 0);
  HKEY printing;
  // A read handle is enough here because the key exists and nothing has to be made.
  ASSERT_EQ(RegCreateKeyEx(again, "printing", "", kKeyRead, &printing, &disposition), 0);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  char buffer[8];
  uint32_t type = 0, size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(printing, "LAST", &type, buffer, &size), 0);
  EXPECT_EQ(type, kRegSz);
  // Built from the returned size, so that the zero byte is compared too.
  EXPECT_EQ(std::string(buffer, size), std::string("abc\0", 4));
  // Room for 2 bytes can't take the 4 stored ones. The call must still answer the full size, so a
  // caller can retry with enough room.
  size = 2;
  EXPECT_EQ(RegQueryValueEx(printing, "Last", &type, buffer, &size), kMoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueEx(printing, "Missing", &type, buffer, &size), kFileNotFound);

  std::string name, data, class_name;
  EXPECT_EQ(RegEnumValue(printing, 0, &name, &type, &data), 0);
  EXPECT_EQ(name, "Copies");
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(data, "\x01\x02\x03\x04");
  // Two values were set, so index 2 is the first one past the end.
  EXPECT_EQ(RegEnumValue(printing, 2, &name, &type, &data), kNoMoreItems);
  EXPECT_EQ(RegEnumKeyEx(again, 0, &name, &class_name), 0);
  // The spelling from the creation stays, although the key was later opened as "printing".
  EXPECT_EQ(name, "Printing");
  EXPECT_EQ(RegEnumKeyEx(again, 1, &name, &class_name), kNoMoreItems);
  EXPECT_EQ(RegOpenKeyEx(kHkeyCurrentUser, "Software\\Nobody", kKeyRead, &key), kFileNotFound);
  EXPECT_EQ(RegOpenKeyEx(0x1234, "", kKeyRead, &key), kInvalidHandle);
}

TEST_F(RegistryTest, WritesNeedTheRightsOfTheHandleAndOfTheFile) {
  HKEY key;
  uint32_t disposition;
  ASSERT_EQ(RegCreateKeyEx(kHkeyLocalMachine, "Software", "", kKeyAllAccess, &key, &disposition), 0);
  // This first write makes the machine file, which the chmod below needs.
  EXPECT_EQ(RegSetValueEx(key, "v", kRegSz, "x", 2), 0);
  HKEY reader;
  ASSERT_EQ(RegOpenKeyEx(kHkeyCurrentUser, "", kKeyRead, &reader), 0);
  // The user's file may be written, so the refusal can only come from the handle's rights.
  EXPECT_EQ(RegSetValueEx(reader, "v", kRegSz, "x", 2), kAccessDenied);

  // The machine file made unwritable stands for a machine registry the user may not change,
  // for the superuser as well.
  chmod(RegistryFilePath(RegistryRoot::kLocalMachine).c_str(), 0444);
  EXPECT_EQ(RegSetValueEx(kHkeyLocalMachine, "v", kRegSz, "y", 2), kAccessDenied);
  // This handle got full access while the file was writable. The refusal shows that the file is
  // checked at each write, not just on opening.
  EXPECT_EQ(RegSetValueEx(key, "v", kRegSz, "y", 2), kAccessDenied);
  EXPECT_EQ(RegOpenKeyEx(kHkeyLocalMachine, "Software", kKeyAllAccess, &reader), kAccessDenied);
  // Only read access is asked for, but the key is missing, and making it would change the file.
  EXPECT_EQ(RegCreateKeyEx(kHkeyLocalMachine, "Software\\New", "", kKeyRead, &reader, &disposition),
            kAccessDenied);
  EXPECT_EQ(RegDeleteKey(kHkeyLocalMachine, "Software"), kAccessDenied);
  ASSERT_EQ(RegOpenKeyEx(kHkeyLocalMachine, "Software", kKeyRead, &reader), 0);
  char buffer[4];
  uint32_t type, size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(reader, "v", &type, buffer, &size), 0);
  // Reading still works, and the value is the one from before the refused writes.
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(RegSetValueEx(kHkeyUsers, "v", kRegSz, "y", 2), kInvalidHandle);
}

TEST_F(RegistryTest, KeysWithSubkeysStayAndDeletedKeysAreReported) {
  HKEY parent, child;
  uint32_t disposition;
  ASSERT_EQ(RegCreateKeyEx(kHkeyCurrentUser, "A\\B", "", kKeyAllAccess, &child, &disposition), 0);
  ASSERT_EQ(RegOpenKeyEx(kHkeyCurrentUser, "a", kKeyAllAccess, &parent), 0);
  // "A" still holds "B", so it must stay.
  EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, "A"), kAccessDenied);
  EXPECT_EQ(RegDeleteKey(parent, "b"), 0);
  EXPECT_EQ(RegDeleteKey(parent, "b"), kFileNotFound);
  // The handle outlives its key. Writing through it answers 1018 and does not bring the key back.
  EXPECT_EQ(RegSetValueEx(child, "v", kRegSz, "x", 2), kErrorKeyDeleted);
  // The parent still exists, so here the code tells of a missing value, not of a deleted key.
  EXPECT_EQ(RegDeleteValue(parent, "v"), kFileNotFound);
  // An empty path names the root itself, which can't be deleted.
  EXPECT_EQ(RegDeleteKey(kHkeyCurrentUser, ""), kAccessDenied);
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndNeverOverwritten) {
  std::string path = RegistryFilePath(RegistryRoot::kCurrentUser);
  // Only the missing line end makes this text damaged. With it, the last line would be an unnamed
  // value of type 1 holding "A".
  std::ofstream(path) << "TARVO REGISTRY 1\nK \nV 1 41";
  std::string before = ReadText(path);
  HKEY key;
  EXPECT_EQ(RegOpenKeyEx(kHkeyCurrentUser, "", kKeyRead, &key), kErrorBadDb);
  // UpdateRegistry stops when parsing fails, before the change is applied and before ReplaceFile
  // runs.
  EXPECT_EQ(RegSetValueEx(kHkeyCurrentUser, "v", kRegSz, "x", 2), kErrorBadDb);
  EXPECT_EQ(ReadText(path), before);
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothingAndReadersSeeWholeFiles) {
  constexpr int kWriters = 3, kValuesEach = 30;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; w++) {
    pid_t pid = fork();
    if (pid == 0) {
      // The fillers are 300, 600 and 900 bytes long, so the file grows by a different amount with
      // each writer.
      std::string filler(300 * (w + 1), 'x');
      int failures = 0;
      for (int i = 0; i < kValuesEach; i++) {
        std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        failures += RegSetValueEx(kHkeyCurrentUser, name, kRegSz, filler.c_str(),
                                  static_cast<uint32_t>(filler.size() + 1)) != 0;
      }
      // Leaves without running the test framework's exit code in the child. The exit status is how
      // failures reach the parent.
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  std::string path = RegistryFilePath(RegistryRoot::kCurrentUser);
  int reads = 0, running = kWriters;
  while (running > 0) {
    std::string text = ReadText(path);
    // Before the first write the file is missing and the text is empty, which also parses.
    EXPECT_TRUE(ParseRegistryText(text)) << "a half-written file was seen";
    reads++;
    int status;
    pid_t ended;
    // Collects all the writers that have ended without waiting for the others, so that reading
    // goes on while they write.
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
      running--;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  std::string name, data;
  uint32_t type;
  // The names all differ, so 3 writers with 30 values each must leave 90, with 89 as the last
  // index. A lost update would leave fewer.
  EXPECT_EQ(RegEnumValue(kHkeyCurrentUser, kWriters * kValuesEach - 1, &name, &type, &data), 0);
  EXPECT_EQ(RegEnumValue(kHkeyCurrentUser, kWriters * kValuesEach, &name, &type, &data), kNoMoreItems);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace platform
