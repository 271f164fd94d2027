// fennick run as a user runs it: in a folder holding data.acc, checking what it prints,
// its exit code and the bytes of data.a34.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Runs the converter as a separate program in a temporary folder and compares its exit code, its
// printed text and the resulting files with values worked out here. The helpers build an input
// image in memory, with valid sizes and checksums, and the tests write it out as it is or damage
// chosen bytes first. A change under a checksum needs a new seal unless the checksum failure, or a
// check made before it, is what the test wants. The last test goes through the database library
// instead, to show that the converted file can be opened and read.
std::vector<uint8_t> Bytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the converter starts.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Sets the admin record's end pointer and seals the admin record again.
void SetPointer(std::vector<uint8_t>& bytes, uint32_t pointer) {
  PutU32(bytes.data() + 4, pointer);
  // The pointer lies within the bytes the checksum covers, so sealing has to come after it is set.
  SealRecord(bytes.data(), kAdminSize);
}

// data.acc with the given record sizes back to back after a 1024-byte admin record; each
// record is filled with its own letter after its size and checksum.
std::vector<uint8_t> DataFile(const std::vector<uint16_t>& sizes) {
  std::vector<uint8_t> bytes(kAdminSize, 0);
  // A pattern that changes from byte to byte shows up admin bytes that were moved or cleared. The
  // first eight are overwritten below by the size, the checksum and the pointer.
  for (size_t i = 0; i < kAdminSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  char letter = 'a';
  for (uint16_t size : sizes) {
    const size_t at = bytes.size();
    // The fill value wraps round after 256 records, so in a long file records 256 apart share a
    // letter.
    bytes.resize(at + size, static_cast<uint8_t>(letter++));
    SealRecord(bytes.data() + at, size);
  }
  // Set last, because the pointer is the file's full length: sizes 10, 12 and 7 give 1024 + 29 =
  // 1053.
  SetPointer(bytes, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Record sizes that alternate between multiples of four and sizes that need padding, from the
// smallest record to the largest, repeated over several of the converter's read windows.
std::vector<uint16_t> ManySizes() {
  const uint16_t cycle[] = {8192, 5, 4096, 7, 12, 8191, 4, 13, 16, 6, 1000, 4095};
  std::vector<uint16_t> sizes;
  // The total is tested only between whole cycles. One cycle is 25637 bytes, so 41 of them make
  // 492 records and 1051117 bytes. As 25637 leaves 1 when divided by 4, each cycle starts at
  // another input alignment than the one before, and every size meets all four.
  for (size_t total = 0; total < (1u << 20);) {
    for (uint16_t size : cycle) {
      sizes.push_back(size);
      total += size;
    }
  }
  return sizes;
}

// Where the record numbered index starts in data.acc.
size_t RecordOffset(const std::vector<uint16_t>& sizes, size_t index) {
  // Input records have no padding between them, so the plain sum is enough: for sizes 10, 12 and
  // 7, index 2 gives 1024 + 22 = 1046.
  size_t offset = kAdminSize;
  for (size_t i = 0; i < index; ++i) offset += sizes[i];
  return offset;
}

// The converter opens data.acc by its bare name, so the folder must be its working directory.
ProgramRun Fennick(const TempFolder& folder) { return RunProgram(SuiteProgram("fennick"), {}, folder.path()); }

std::string Lines(const TempFolder& folder, const std::string& rest) {
  // The converter prints what getcwd answers, a path with symbolic links resolved; canonical
  // resolves them here too.
  return "Current Directory " + std::filesystem::canonical(folder.path()).string() + "\n" + rest;
}

TEST(FennickTest, RecordsMoveToFourByteBoundaries) {
  TempFolder folder;
  const std::vector<uint8_t> input = DataFile({10, 12, 7});
  WriteBytes(folder / "data.acc", input);
  const ProgramRun run = Fennick(folder);
  EXPECT_EQ(run.exitCode, 0);
  // The records take 12 + 12 + 8 = 32 bytes once padded, so the end moves from 1053 to 1056.
  EXPECT_EQ(run.output, Lines(folder, "w = 1024, DBasePointer = 1053\nDone, DBP34.QuadPart = 1056\n"));

  const std::vector<uint8_t> out = Bytes(folder / "data.a34");
  ASSERT_EQ(out.size(), 1056u);
  // The stored pointer counts 4-byte units, 1056 / 4, while the printed one counts bytes.
  EXPECT_EQ(GetU32(out.data() + 4), 264u);
  EXPECT_EQ(GetU16(out.data() + 2), RecordChecksum(out.data(), kAdminSize));
  // The comparison starts at byte 8 because the checksum and the pointer before it change in the
  // conversion.
  EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + kAdminSize, input.begin() + 8));
  struct Placed {
    size_t from, to, size;
  } records[] = {{1024, 1024, 10}, {1034, 1036, 12}, {1046, 1048, 7}};
  for (const Placed& r : records) {
    EXPECT_TRUE(std::equal(out.begin() + r.to, out.begin() + r.to + r.size, input.begin() + r.from)) << r.to;
  }
  EXPECT_EQ(out[1034], 0);  // the gaps are zero
  EXPECT_EQ(out[1035], 0);
  // The last record is padded as well; otherwise the end would not be a whole number of units.
  EXPECT_EQ(out[1055], 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "btree.a34"));  // only the record file
}

// Over a megabyte of records the output is the records back to back, each padded with
// zeros to a multiple of four bytes, whatever sizes follow one another.
TEST(FennickTest, RecordsOfAlternatingAlignmentKeepTheirBytesOverManyWindows) {
  TempFolder folder;
  const std::vector<uint16_t> sizes = ManySizes();
  const std::vector<uint8_t> input = DataFile(sizes);
  WriteBytes(folder / "data.acc", input);
  std::vector<uint8_t> expected(input.begin(), input.begin() + kAdminSize);
  // The step adds the size of the record just copied and only then moves i on, so in the body from
  // is the start of record i.
  for (size_t i = 0, from = kAdminSize; i < sizes.size(); from += sizes[i++]) {
    expected.insert(expected.end(), input.begin() + from, input.begin() + from + sizes[i]);
    // Rounding the whole length up pads just the last record, since everything before it already
    // ends on a multiple of four.
    expected.resize((expected.size() + 3) / 4 * 4, 0);
  }
  SetPointer(expected, static_cast<uint32_t>(expected.size() / 4));

  const ProgramRun run = Fennick(folder);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Lines(folder, "w = 1024, DBasePointer = " + std::to_string(input.size()) +
                                          "\nDone, DBP34.QuadPart = " + std::to_string(expected.size()) + "\n"));
  const std::vector<uint8_t> out = Bytes(folder / "data.a34");
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(FennickTest, AnEmptyDatabaseGetsThePointer256AndARunReplacesTheOldFile) {
  TempFolder folder;
  // Longer than the new file, so bytes left over from the old one would show in the size check.
  WriteBytes(folder / "data.a34", std::vector<uint8_t>(5000, 'x'));
  WriteBytes(folder / "data.acc", DataFile({}));
  const ProgramRun run = Fennick(folder);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Lines(folder, "w = 1024, DBasePointer = 1024\nDone, DBP34.QuadPart = 1024\n"));
  const std::vector<uint8_t> out = Bytes(folder / "data.a34");
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_EQ(GetU32(out.data() + 4), 256u);
}

// Damage stops the conversion with a message naming its place and exit code 1; an earlier
// data.a34 stays as it was and no temporary file is left.
TEST(FennickTest, DamagedInputStopsAndLeavesTheEarlierOutput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::string message;
  };
  std::vector<uint8_t> zeroSize = DataFile({10, 20});
  // The record is not sealed again: its size is checked before its checksum, so the size message
  // comes first. The same holds for the next two cases.
  PutU16(zeroSize.data() + 1034, 0);
  std::vector<uint8_t> belowHeader = DataFile({10, 20});
  PutU16(belowHeader.data() + 1034, 2);
  std::vector<uint8_t> huge = DataFile({10, 12});
  // Size 9000 also runs past the end pointer 1046, but the test against the read buffer comes
  // earlier and decides the message.
  PutU16(huge.data() + 1024, 9000);
  std::vector<uint8_t> cut = DataFile({10, 100});
  // The pointer still says 1134 while the file ends at 1084, so the record at 1034 has only 50 of
  // its 100 bytes.
  cut.resize(cut.size() - 50);
  // Shorter than an admin record, so the run stops before it prints the pointer line.
  const std::vector<uint8_t> shortHeader(600, 1);
  std::vector<uint8_t> badRecord = DataFile({10, 12, 7});
  // Byte 6 of the record lies behind the size and checksum words, so only the checksum comparison
  // can notice the change.
  badRecord[1034 + 6] ^= 1;
  std::vector<uint8_t> badAdmin = DataFile({10});
  badAdmin[500] ^= 1;
  std::vector<uint8_t> badAdminSize = DataFile({10});
  // Left unsealed, as the admin record's size is checked before its checksum.
  PutU16(badAdminSize.data(), 1000);
  std::vector<uint8_t> pointerBelow = DataFile({10, 12});
  // SetPointer seals the admin record again, so the run gets past the checksum to the pointer
  // check.
  SetPointer(pointerBelow, 100);
  std::vector<uint8_t> pointerInside = DataFile({10, 12, 7});
  // The first record ends at 1034 and is copied; the second would end at 1046, beyond the pointer
  // 1040.
  SetPointer(pointerInside, 1040);
  // Damage far into a large file, after much of the output has been written.
  const std::vector<uint16_t> many = ManySizes();
  // The last record but one has 1000 bytes, which leaves room to change byte 7 behind its header.
  const size_t lateRecord = RecordOffset(many, many.size() - 2);
  std::vector<uint8_t> lateBadRecord = DataFile(many);
  lateBadRecord[lateRecord + 7] ^= 1;
  std::vector<uint8_t> lateCut = DataFile(many);
  lateCut.resize(lateCut.size() - many.back() / 2);
  // Adding back the bytes cut off gives the original length, which the pointer still holds. Both
  // late cases use the same sizes and so share this line.
  const std::string manyPointer = "w = 1024, DBasePointer = " + std::to_string(lateCut.size() + many.back() / 2) + "\n";
  const Case cases[] = {
      {"size 0", zeroSize, "w = 1024, DBasePointer = 1054\nRecord of size 0 at 1034, conversion stopped\n"},
      {"size below the header", belowHeader,
       "w = 1024, DBasePointer = 1054\nRecord of size 2 at 1034, conversion stopped\n"},
      {"too large", huge,
       "w = 1024, DBasePointer = 1046\nRecord of size 9000 at 1024 is larger than the read buffer, conversion stopped\n"},
      {"cut short", cut, "w = 1024, DBasePointer = 1134\ndata.acc ends inside the record at 1034, conversion stopped\n"},
      {"short header", shortHeader, "ReadFile error 38\n"},
      {"bad record checksum", badRecord,
       "w = 1024, DBasePointer = 1053\nBad record checksum at 1034, conversion stopped\n"},
      {"bad admin checksum", badAdmin,
       "w = 1024, DBasePointer = 1034\nBad admin record checksum at 0, conversion stopped\n"},
      {"admin record size", badAdminSize,
       "w = 1024, DBasePointer = 1034\nAdmin record of size 1000 at 0, conversion stopped\n"},
      {"end pointer below the records", pointerBelow,
       "w = 1024, DBasePointer = 100\nDBasePointer 100 is below the first record at 1024, conversion stopped\n"},
      {"end pointer inside a record", pointerInside,
       "w = 1024, DBasePointer = 1040\nDBasePointer 1040 lies inside the record at 1034, conversion stopped\n"},
      {"bad record checksum far in", lateBadRecord,
       manyPointer + "Bad record checksum at " + std::to_string(lateRecord) + ", conversion stopped\n"},
      {"cut short far in", lateCut,
       manyPointer + "data.acc ends inside the record at " + std::to_string(RecordOffset(many, many.size() - 1)) +
           ", conversion stopped\n"},
  };
  const std::vector<uint8_t> earlier = DataFile({40, 44});
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's files out of the next one's count.
    TempFolder folder;
    WriteBytes(folder / "data.acc", c.data);
    WriteBytes(folder / "data.a34", earlier);
    const ProgramRun run = Fennick(folder);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.output, Lines(folder, c.message)) << c.name;
    EXPECT_EQ(Bytes(folder / "data.a34"), earlier) << c.name;
    // The two entries are data.acc and data.a34; a temporary file left behind would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << c.name;
  }
}

// A run killed before renaming its output leaves its temporary file; the next run removes
// it when its process is gone, and leaves the file of a run still going.
TEST(FennickTest, TemporaryFilesOfRunsThatAreGoneAreRemoved) {
  TempFolder folder;
  WriteBytes(folder / "data.acc", DataFile({10}));
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child still has its process number and kill(pid, 0) succeeds,
  // so the converter would take it for running.
  waitpid(gone, nullptr, 0);
  const std::string left = folder / (".data.a34." + std::to_string(gone) + ".tmp");
  // The test's own process is sure to be alive while the converter runs.
  const std::string running = folder / (".data.a34." + std::to_string(getpid()) + ".tmp");
  WriteBytes(left, {1});
  WriteBytes(running, {2});
  EXPECT_EQ(Fennick(folder).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(folder / "data.a34"));
}

TEST(FennickTest, AMissingRecordFileIsReportedAndAnEarlierOutputKept) {
  TempFolder folder;
  WriteBytes(folder / "data.a34", {1, 2, 3});
  const ProgramRun run = Fennick(folder);
  EXPECT_EQ(run.exitCode, 1);
  // With no input the converter does not create its temporary file, so nothing can replace the
  // three bytes of the earlier output.
  EXPECT_EQ(run.output, Lines(folder, "Cannot open data.acc, h = -1\n"));
  EXPECT_EQ(Bytes(folder / "data.a34"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FennickTest, TheConvertedSetOpensAndReadsAtFourByteAddresses) {
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  std::vector<uint8_t> record(70, 'r');
  // Sizes 61, 66 and 70 each need padding, to 64, 68 and 72 bytes.
  for (uint32_t size : {61u, 66u, 70u}) AppendRecord(db, record.data(), size, "09");
  CloseDatabase(db);
  ASSERT_EQ(Fennick(folder).exitCode, 0);
  // The converter writes only data.a34, so the other two files of the set are given the matching
  // names by hand.
  std::filesystem::rename(folder / "lock.acc", folder / "lock.a34");
  std::filesystem::rename(folder / "btree.acc", folder / "btree.a34");
  std::filesystem::remove(folder / "data.acc");
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  EXPECT_EQ(db.variant, Variant::A34);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  // Addresses are in 4-byte units: 1024 / 4 = 256, then 256 + 64 / 4 = 272 and 272 + 68 / 4 = 289.
  const std::pair<uint32_t, uint16_t> expected[] = {{256, 61}, {272, 66}, {289, 70}};
  for (const auto& [address, size] : expected) {
    ASSERT_TRUE(ReadDataRecord(db, buffer.data(), kMaxRecordSize, address)) << address;
    EXPECT_EQ(GetU16(buffer.data()), size);
  }
  uint8_t admin[kAdminSize];
  ReadAdminRecord(db, admin);
  // The end follows the last record's 72 bytes: 289 + 18 = 307.
  EXPECT_EQ(DBasePointer(admin), 307u);
  CloseDatabase(db);
}

}  // namespace
