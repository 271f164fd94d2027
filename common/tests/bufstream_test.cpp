// Buffered file streams on real files in a private folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/bufstream.h"

namespace {

class BufStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bufstream.XXXXXX";
    // mkdtemp writes the final name over the X's in place, so folder_ can be set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // Stream-buffer iterators take the bytes as they are, where formatted reading would skip
    // blanks.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  long FileSize(const std::string& name) const {
    struct stat info;
    // A missing file gives -1, which keeps it apart from an empty one.
    return stat(Path(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
  }

  std::string folder_;
};

TEST_F(BufStreamTest, EmptyAndMissingFilesReadAsEndedAtOnce) {
  WriteFile("empty", "");
  for (const char* name : {"empty", "missing"}) {
    // Opening a missing file still returns a stream that can be read and must be closed. It
    // behaves like an empty file: the first read gives the end value and sets failed.
    BufStream* stream = BufOpenRead(Path(name).c_str());
    EXPECT_EQ(BufGetc(stream), kBufStreamEnd) << name;
    EXPECT_EQ(stream->failed, 1) << name;
    BufClose(stream);
  }
}

TEST_F(BufStreamTest, ByteFourIsToldFromTheEndByTheFailedFlag) {
  WriteFile("four", std::string("a\x04z", 3));
  BufStream* stream = BufOpenRead(Path("four").c_str());
  EXPECT_EQ(stream->size, 3u);
  EXPECT_EQ(BufGetc(stream), 'a');
  // This 4 is data and the one after 'z' is the end. The returned value is the same, so a reader
  // has to look at failed as well.
  EXPECT_EQ(BufGetc(stream), 4);
  EXPECT_EQ(stream->failed, 0);
  EXPECT_EQ(BufGetc(stream), 'z');
  EXPECT_EQ(BufGetc(stream), 4);
  EXPECT_EQ(stream->failed, 1);
  BufClose(stream);
}

TEST_F(BufStreamTest, ReadsAcrossBufferRefills) {
  std::string bytes;
  // Three full buffers and five bytes more make the last refill a partial one. Steps of 7 also
  // produce bytes equal to the end value, so a loop that ignored failed would stop early.
  for (int i = 0; i < 3 * kBufStreamBufferSize + 5; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteFile("big", bytes);
  BufStream* stream = BufOpenRead(Path("big").c_str());
  std::string got;
  for (int32_t c; (c = BufGetc(stream)) != kBufStreamEnd || !stream->failed;) got.push_back(static_cast<char>(c));
  EXPECT_EQ(got, bytes);
  BufClose(stream);
}

TEST_F(BufStreamTest, WritesWholeBuffersAndTheRestAtClose) {
  BufStream* stream = BufCreate(Path("out").c_str());
  ASSERT_EQ(stream->failed, 0);
  EXPECT_EQ(stream->size, 10000u);
  // One byte short of a full buffer leaves the file empty. The next byte fills the buffer and
  // sends it out whole, and the ten digits after it wait for BufClose.
  for (int i = 0; i < kBufStreamBufferSize - 1; ++i) BufPutc(stream, 'x');
  EXPECT_EQ(FileSize("out"), 0);
  BufPutc(stream, 'y');
  EXPECT_EQ(FileSize("out"), kBufStreamBufferSize);
  for (int i = 0; i < 10; ++i) BufPutc(stream, '0' + i);
  EXPECT_EQ(FileSize("out"), kBufStreamBufferSize);
  BufClose(stream);
  std::string written = ReadFile("out");
  ASSERT_EQ(written.size(), static_cast<size_t>(kBufStreamBufferSize + 10));
  // The tail starts at the last byte of the first buffer, so a byte lost or doubled where the two
  // writes meet would show.
  EXPECT_EQ(written.substr(kBufStreamBufferSize - 1), "y0123456789");
}

TEST_F(BufStreamTest, CreateTruncates) {
  WriteFile("old", "previous contents");
  BufStream* stream = BufCreate(Path("old").c_str());
  BufPutc(stream, 'n');
  BufClose(stream);
  EXPECT_EQ(ReadFile("old"), "n");
}

TEST_F(BufStreamTest, AppendKeepsSizeAndAddsAtTheEnd) {
  WriteFile("hundred", std::string(100, 'h'));
  BufStream* stream = BufOpenAppend(Path("hundred").c_str());
  EXPECT_EQ(stream->size, 100u);
  BufPutc(stream, '+');
  BufClose(stream);
  EXPECT_EQ(ReadFile("hundred"), std::string(100, 'h') + "+");

  // Appending to a name that doesn't exist creates the file, with a starting size of 0.
  stream = BufOpenAppend(Path("new").c_str());
  EXPECT_EQ(stream->size, 0u);
  BufPutc(stream, '1');
  BufClose(stream);
  EXPECT_EQ(ReadFile("new"), "1");
}

TEST_F(BufStreamTest, NameLongerThanItsFieldFailsWithoutOpeningACutName) {
  // Cut to 255 characters this name would be a plain file in the folder.
  std::string name = Path("");
  // The padding brings the name to exactly 255 characters, and "/x" then makes it 257. The
  // temporary folder's own path must be short enough to leave room for this.
  name += std::string(255 - name.size(), 'n');
  std::string cut = name;
  name += "/x";
  BufStream* created = BufCreate(name.c_str());
  EXPECT_EQ(created->failed, 1);
  BufStream* appended = BufOpenAppend(name.c_str());
  EXPECT_EQ(appended->failed, 1);
  BufStream* read = BufOpenRead(name.c_str());
  EXPECT_EQ(BufGetc(read), kBufStreamEnd);
  // The stream keeps the cut name, though no file is opened under it.
  EXPECT_EQ(std::string(read->name), cut);
  BufClose(created);
  BufClose(appended);
  BufClose(read);
  struct stat info;
  // A missing file here proves that neither BufCreate nor BufOpenAppend fell back to the cut name.
  EXPECT_NE(stat(cut.c_str(), &info), 0);
}

TEST(BufStreamWindowsNames, DrivePathsGoThroughThePathMapper) {
  // The test's environment maps C: to a folder of the build tree.
  const char* drives = std::getenv("TARVO_DRIVES");
  ASSERT_NE(drives, nullptr);
  // Dropping the first two characters, the drive letter and colon, leaves the folder that stands
  // for the drive.
  std::string drive_c = std::string(drives).substr(2);
  // The result is not checked, because the folder may be there from an earlier run.
  mkdir(drive_c.c_str(), 0700);
  // The process id keeps test runs going on at the same time from sharing a file.
  std::string name = "Stream" + std::to_string(getpid()) + ".txt";

  BufStream* out = BufCreate(("C:\\" + name).c_str());
  ASSERT_EQ(out->failed, 0);
  BufPutc(out, 'w');
  BufClose(out);

  std::string upper = name;
  // Opening with a small drive letter and a name in capitals must still reach the file. The cast
  // matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  BufStream* in = BufOpenRead(("c:\\" + upper).c_str());
  EXPECT_EQ(BufGetc(in), 'w');
  BufClose(in);
  // Removing the file under its first spelling also shows that BufCreate kept the letter case it
  // was given.
  EXPECT_EQ(unlink((drive_c + "/" + name).c_str()), 0);
}

}  // namespace
