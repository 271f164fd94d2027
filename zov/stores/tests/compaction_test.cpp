// Compaction survives a crash at any moment: killed at random times, and every state that
// the commit passes through, the store reopens with every record intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "platform/base/bytes.h"
#include "zov/stores/binstore.h"
#include "zov/stores/etrstore.h"
#include "zov/stores/tests/tempfolder.h"

using namespace platform::bytes;

// POSIX leaves the declaration of this variable to the program; the spawned helper gets its
// environment from it.
extern char** environ;

namespace {

// Wraps text in the 17-byte head that records for an EtrStore get here: the total length at byte 0
// and the text's own length at byte 12. A text of 100 bytes gives 117 and 100.
std::string EtrImage(const std::string& text) {
  std::string image(17, '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(image.data());
  PutU32(head, static_cast<uint32_t>(17 + text.size()));
  PutU32(head + 4, 1);
  PutU32(head + 12, static_cast<uint32_t>(text.size()));
  head[16] = 3;
  return image + text;
}

// Hides the store's type behind two function pointers, so that one test loop can run over both
// stores.
struct Kind {
  const char* name;
  // Fills a new store with records and holes; returns what every Id must read back.
  std::map<int64_t, std::string> (*fill)(const std::string& folder, int records);
  // Checks every Id of a reopened store against the expected records.
  void (*check)(const std::string& folder, const std::map<int64_t, std::string>& expected);
};

template <typename Store>
std::map<int64_t, std::string> Fill(const std::string& folder, int records) {
  // The fixed seed gives the same records every time. Lengths start at 24, the least a BINStore
  // takes.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(24, 2000);
  std::map<int64_t, std::string> expected;
  Store store(folder);
  for (int i = 0; i < records; ++i) {
    std::string text(static_cast<size_t>(length(random)), static_cast<char>('a' + i % 26));
    text += std::to_string(i);
    if constexpr (std::is_same_v<Store, EtrStore>) text = EtrImage(text);
    // Keyed by the Id that Put gave, not by the loop's counter.
    expected[store.Put(text)] = text;
  }
  // Frees Ids 1, 4, 7 and so on, a third of them, so that compaction has holes to close. The last
  // Id stays in use with both 3000 and 200 records.
  for (int64_t id = 1; id <= records; id += 3) {
    store.Delete(id);
    expected.erase(id);
  }
  return expected;
}

template <typename Store>
void Check(const std::string& folder, const std::map<int64_t, std::string>& expected) {
  // Opening finishes a compaction that was cut short, so every check of a crashed folder tests the
  // recovery too. The folder must not be open elsewhere.
  Store store(folder);
  // Needs at least one expected record.
  int64_t last = expected.rbegin()->first;
  for (int64_t id = 1; id <= last; ++id) {
    auto found = expected.find(id);
    auto got = store.Get(id);
    if (found == expected.end()) {
      ASSERT_FALSE(got.has_value()) << id;
    } else {
      ASSERT_EQ(got, found->second) << id;
    }
  }
}

// The name is also the helper's first argument, and the helper takes anything but "bin" for an
// EtrStore.
const Kind kKinds[] = {
    {"bin", Fill<BinStore>, Check<BinStore>},
    {"etr", Fill<EtrStore>, Check<EtrStore>},
};

pid_t StartHelper(const char* kind, const std::string& folder, int& ready_fd) {
  // The environment variable must be set to the folder that holds the helper.
  std::string helper = std::string(getenv("TARVO_TEST_BIN")) + "/zov_stores_compact_helper";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  char* argv[] = {helper.data(), const_cast<char*>(kind), const_cast<char*>(folder.c_str()),
                  nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; pid is set back to -1 so that
  // the caller has one failure value to test.
  if (posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Without this the parent would hold a writing end itself, and its read would wait forever if
  // the helper ended before sending its byte.
  close(pipe_fds[1]);
  // The caller closes this end.
  ready_fd = pipe_fds[0];
  return pid;
}

TEST(Compaction, KilledAtRandomMomentsLeavesAReadableStore) {
  for (const Kind& kind : kKinds) {
    TempFolder temp;
    std::string folder = temp / "store";
    std::map<int64_t, std::string> expected = kind.fill(folder, 3000);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    for (int run = 0; run < 10; ++run) {
      int ready_fd = -1;
      pid_t pid = StartHelper(kind.name, folder, ready_fd);
      ASSERT_GT(pid, 0);
      char ready = 0;
      // The byte arrives once the store is open, so the delay counts from about the start of
      // compaction, not from the start of the process.
      ASSERT_EQ(read(ready_fd, &ready, 1), 1) << kind.name << " helper did not start";
      close(ready_fd);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
      kill(pid, SIGKILL);
      int status = 0;
      // Waiting for the end matters: the helper's locks go with the process, and until then the
      // check could not open the files.
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status)) << kind.name << " helper ended by itself";
      kind.check(folder, expected);
      // A failed ASSERT leaves only the check function itself, so the test has to stop here on its
      // own. Each further run starts from the folder as the last crash and recovery left it.
      if (HasFatalFailure()) return;
    }
  }
}

// Every state a commit passes through: new files written but no marker (the old store
// counts), then the marker with 0 to 4 of the renames done (the new store counts).
TEST(Compaction, EveryCommitStateReopensToOneWholeStore) {
  // In the order of the renames. sizes.bin is not among them, so each crashed folder keeps its
  // copy from before the compaction.
  const char* old_names[] = {"data.bin", "index.bin", "admin.bin", "free.bin"};
  const char* new_names[] = {"newdata.bin", "newindex.bin", "newadmin.bin", "newfree.bin"};
  TempFolder temp;
  std::string before = temp / "before";
  std::map<int64_t, std::string> expected = Fill<BinStore>(before, 200);
  std::string after = temp / "after";
  std::filesystem::copy(before, after);
  // The temporary store is closed at the end of this statement, before its files are copied.
  BinStore(after).Compress();
  for (int renamed = -1; renamed <= 4; ++renamed) {
    std::string crashed = temp / ("crashed" + std::to_string(renamed));
    std::filesystem::copy(before, crashed);
    // With renamed = 2, data.bin and index.bin are already the compacted ones, while newadmin.bin
    // and newfree.bin still wait under their new names.
    for (int i = 0; i < 4; ++i) {
      std::filesystem::copy_file(after + "/" + old_names[i],
                                 crashed + "/" + (i < renamed ? old_names[i] : new_names[i]),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    if (renamed >= 0) WriteWholeFile(crashed + "/compaction.commit", "");
    Check<BinStore>(crashed, expected);
    // Both stores hold the same records, so the check above can not tell them apart. The bytes
    // can: the old data.bin still has its holes.
    std::string counted = renamed >= 0 ? after : before;
    EXPECT_EQ(ReadWholeFile(crashed + "/data.bin"), ReadWholeFile(counted + "/data.bin"))
        << renamed;
    EXPECT_EQ(ReadWholeFile(crashed + "/free.bin"), ReadWholeFile(counted + "/free.bin"))
        << renamed;
    EXPECT_EQ(std::filesystem::exists(crashed + "/compaction.commit"), false) << renamed;
  }
}

}  // namespace
