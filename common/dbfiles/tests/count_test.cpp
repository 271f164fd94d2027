// How often the file layer reads and writes the index file. Built with the linker wrapping
// pread and pwrite, so every read and write of the layer passes the counters here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/dbfiles/database.h"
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
  std::vector<uint8_t> record(60, 'r');
  const Counts appends = Count([&] {
    for (int i = 0; i < 300; ++i) {
      std::memcpy(record.data() + kKeyOffset, Key((i * 7) % 300).data(), kKeySize);
      AppendRecord(db_, record.data(), 60, "09");
    }
  });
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

}  // namespace
