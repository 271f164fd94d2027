// How often the file layer reads and writes the index file. Built with the linker wrapping
// pread and pwrite, so every read and write of the layer passes the counters here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/nodecache.h"
#include "common/dbfiles/tests/testsupport.h"

extern "C" ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);

namespace {

int counted_fd = -1;
long reads = 0;
long writes = 0;

}  // namespace

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (fd == counted_fd) ++reads;
  return __real_pread(fd, buffer, count, offset);
}

extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (fd == counted_fd) ++writes;
  return __real_pwrite(fd, buffer, count, offset);
}

namespace {

using namespace dbfiles;

struct Counts {
  long reads;
  long writes;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.reads << " reads, " << c.writes << " writes";
}

class IndexCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDatabase(folder_.path(), Variant::Acc));
    ASSERT_EQ(OpenDatabase(db_, folder_.path()), "");
    std::memcpy(db_.entity, "HJ01", 4);
    counted_fd = db_.btree;
  }
  void TearDown() override {
    counted_fd = -1;
    CloseDatabase(db_);
  }

  std::vector<uint8_t> Key(int number) {
    std::vector<uint8_t> key(kKeySize + 1);
    char text[16];
    std::snprintf(text, sizeof text, "%05d", number);
    MakeKey(db_, key.data(), "09", text);
    return key;
  }

  // Appends records with the keys 0 .. count-1, in a scattered order.
  void AppendKeys(int count) {
    std::vector<uint8_t> record(60, 'r');
    for (int i = 0; i < count; ++i) {
      std::memcpy(record.data() + kKeyOffset, Key((i * 7) % count).data(), kKeySize);
      AppendRecord(db_, record.data(), 60, "09");
    }
  }

  // The reads and writes of the index that the work makes.
  template <typename Work>
  Counts Count(Work work) {
    reads = writes = 0;
    work();
    return {reads, writes};
  }

  TempFolder folder_;
  Database db_;
};

// Without the node cache every program reads and writes the index as it always has: the
// counts of a fixed piece of work are pinned.
TEST_F(IndexCountTest, WithoutTheCacheEveryNodeGoesToTheFile) {
  const Counts appends = Count([&] { AppendKeys(300); });
  const auto from = Key(0);
  const auto to = Key(99999);
  const Counts walk = Count([&] { MapRange(db_, from.data(), to.data(), false, [](const uint8_t*, uint32_t a) { return a; }); });
  const Counts find = Count([&] { EXPECT_NE(LastEqual(db_, Key(150).data()), 0u); });
  const Counts clear = Count([&] { Bdelspecific(db_, Key(150).data(), 1024 + 60 * 150); });
  EXPECT_EQ(appends, (Counts{1082, 310}));
  EXPECT_EQ(walk, (Counts{6, 0}));
  EXPECT_EQ(find, (Counts{3, 0}));
  EXPECT_EQ(clear, (Counts{3, 1}));
}

TEST_F(IndexCountTest, TheCacheReadsANodeOnlyWhenItHoldsItNot) {
  AppendKeys(600);
  UseNodeCache(db_);
  std::vector<uint8_t> node(kNodeSize);
  auto read = [&](int n) { return Count([&] { ReadIndexNode(db_, n * kNodeSize, node.data()); }); };
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(read(n), (Counts{1, 0})) << n;
  EXPECT_EQ(read(1), (Counts{0, 0}));  // held, and now the most recently used
  EXPECT_EQ(read(7), (Counts{1, 0}));  // takes the slot of node 2, the least recently used
  EXPECT_EQ(read(1), (Counts{0, 0}));
  EXPECT_EQ(read(3), (Counts{0, 0}));
  EXPECT_EQ(read(2), (Counts{1, 0}));
}

TEST_F(IndexCountTest, AChangedNodeIsWrittenBeforeItsSlotIsReused) {
  AppendKeys(600);
  UseNodeCache(db_);
  std::vector<uint8_t> node(kNodeSize, 'n');
  EXPECT_EQ(Count([&] { WriteIndexBytes(db_, node.data(), kNodeSize, kNodeSize); }), (Counts{0, 0}));
  for (int n = 2; n <= 6; ++n) {
    EXPECT_EQ(Count([&] { ReadIndexNode(db_, n * kNodeSize, node.data()); }), (Counts{1, 0})) << n;
  }
  EXPECT_NE(ReadText(folder_ / "btree.acc").substr(kNodeSize, kNodeSize), std::string(kNodeSize, 'n'));
  EXPECT_EQ(Count([&] { ReadIndexNode(db_, 7 * kNodeSize, node.data()); }), (Counts{1, 1}));
  EXPECT_EQ(ReadText(folder_ / "btree.acc").substr(kNodeSize, kNodeSize), std::string(kNodeSize, 'n'));
}

TEST_F(IndexCountTest, WithTheCacheARepeatedWalkReadsOnlyTheRootOffset) {
  AppendKeys(300);
  UseNodeCache(db_);
  const auto from = Key(0);
  const auto to = Key(99999);
  auto walk = [&] { MapRange(db_, from.data(), to.data(), false, [](const uint8_t*, uint32_t a) { return a; }); };
  EXPECT_EQ(Count(walk), (Counts{6, 0}));
  EXPECT_EQ(Count(walk), (Counts{1, 0}));
  // An insert leaves none of its changes in the cache alone: a set without it sees them.
  const Counts insert = Count([&] { BtreeInsert(db_, Key(5).data(), 4444); });
  EXPECT_GT(insert.writes, 0);
  Database other;
  ASSERT_EQ(OpenDatabase(other, folder_.path()), "");
  EXPECT_EQ(LastEqual(other, Key(5).data()), 4444u);
  CloseDatabase(other);
}

}  // namespace
