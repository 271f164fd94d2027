// The report's database files on real sets in private folders: which set opens and the
// messages when it cannot, the record rules of reads and writes (stored length, checksum,
// checks off, records longer than the buffer, failed reads), the host's checked read, and
// the run-time output flushed before the database lock.
#include "reports/runtime/dbaccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/system.h"
#include "reports/runtime/tests/reportfolder.h"

using namespace dbfiles;
using namespace platform::bytes;

namespace {

using ReportFolderDeathTest = ReportFolder;

// Each case opens the set in a child process, which must end with code 1 and the message. The
// second case shows that data.acc decides the set: an index with the other set's extension does
// not count, and the message names btree.acc.
TEST_F(ReportFolderDeathTest, AMissingFileEndsTheReportWithItsName) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // copied from a new .acc set
    const char* btree;               // the environment's index name, or null
    const char* message;
  } cases[] = {
      {"empty folder", {}, nullptr, "\r\\?can't find data.acc"},
      {"data.acc beside btree.a34", {"data.acc", "lock.acc", "btree.a34"}, nullptr, "\r\\?can't find btree.acc"},
      {"btree names a missing file", {"data.acc", "lock.acc", "btree.acc"}, "other.idx", "\r\\?can't find btree.acc"},
  };
  TempFolder source;
  ASSERT_TRUE(CreateDatabase(source.path(), Variant::Acc));
  for (const Case& c : cases) {
    // Files of the case before would satisfy the search, so each case starts from an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove(entry);
    for (const char* file : c.files) {
      // The source is an .acc set and has no btree.a34, so that name gets a copy of its btree.acc.
      const std::string from = source / (std::string(file) == "btree.a34" ? "btree.acc" : file);
      std::filesystem::copy_file(from, folder_ / file);
    }
    EXPECT_EXIT(
        {
          if (c.btree != nullptr) platform::SetEnvironmentVariable("btree", c.btree);
          RtOpenDb();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.name;
  }
}

// An address is a count of four-byte units here: record 1000 starts at byte 4000, where Raw finds
// its length, and cutting the data at address 1000 leaves a file of 4000 bytes.
TEST_F(ReportFolder, TheA34SetCountsRecordAddressesInFourByteUnits) {
  OpenNew(Variant::A34);
  EXPECT_EQ(DbFourByteUnits(), 1);
  std::vector<uint8_t> record(100, 'a');
  RtWriteRecord(1000, record.data(), 100);
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(Raw(4000, 2, "data.a34").data())), 100);
  std::vector<uint8_t> read(100, 0xFF);
  RtReadRecord(1000, read.data(), 100);
  EXPECT_EQ(read[99], 'a');
  EXPECT_EQ(GetU16(read.data() + 2), 0);
  DbTruncateData(1000);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "data.a34"), 4000u);
}

TEST_F(ReportFolder, TheBtreeVariableNamesTheIndexFile) {
  ASSERT_TRUE(CreateDatabase(".", Variant::Acc));
  std::filesystem::copy_file(folder_ / "btree.acc", folder_ / "other.idx");
  // The copy gets other first bytes than btree.acc, which is still in the folder, so the header
  // read below tells which of the two was opened.
  Patch(0, "ABCD", "other.idx");
  platform::SetEnvironmentVariable("btree", "other.idx");
  RtOpenDb();
  uint8_t header[4];
  RtReadBtree(0, header, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "ABCD");
}

TEST_F(ReportFolder, AGoodRecordComesBackWithItsChecksumClearedAndZerosAfterIt) {
  OpenNew();
  const uint32_t address = Append(200);
  Append(300, "NEXT");  // bytes after the first record that the buffer must not show
  std::vector<uint8_t> buffer(8192, 0xFF);
  RtReadRecord(address, buffer.data(), 8192);
  EXPECT_EQ(GetU16(buffer.data()), 200);
  EXPECT_EQ(GetU16(buffer.data() + 2), 0);
  // Byte i of the record is expected as i * 7 + 1 cut to eight bits: for the last one 199 * 7 + 1
  // = 1394, which leaves 114.
  EXPECT_EQ(buffer[199], static_cast<uint8_t>(199 * 7 + 1));
  EXPECT_TRUE(std::all_of(buffer.begin() + 200, buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReportFolder, WithChecksOffABadRecordComesBackAsStored) {
  OpenNew();
  const uint32_t address = Append(200);
  Append(300, "NEXT");
  // One changed byte makes the stored sum wrong, which would end the report if the checks were on.
  Patch(address + 100, "\x55");
  RtSysCall("D", {});
  std::vector<uint8_t> buffer(8192, 0xFF);
  RtReadRecord(address, buffer.data(), 8192);
  // 500 bytes span the record of 200 and the one of 300 after it, so the comparison also shows
  // that nothing behind the record was cleared.
  const std::string stored = Raw(address, 500);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 500), stored);  // checksum and tail as read
}

// The first record of a new .acc set lies at byte 1024, the address the message must name.
TEST_F(ReportFolderDeathTest, ABadChecksumEndsTheReportWithTheAddress) {
  OpenNew();
  const uint32_t address = Append(200);
  Patch(address + 100, "\x55");
  std::vector<uint8_t> buffer(8192);
  EXPECT_EXIT(RtReadRecord(address, buffer.data(), 8192), ::testing::ExitedWithCode(1),
              "\r\\?data.acc read checksum fail, disk address is: 1024");
}

// A type whose size grew: the stored record is longer than the report's buffer.
TEST_F(ReportFolder, ARecordLongerThanTheBufferIsCheckedWholeAndCut) {
  OpenNew();
  const uint32_t address = Append(760);
  // The buffer is 22 bytes short of the record. The sum covers all 760 bytes, so a check over the
  // 738 that fit would not match it.
  std::vector<uint8_t> buffer(738);
  RtReadRecord(address, buffer.data(), 738);
  const std::string stored = Raw(address, 738);
  EXPECT_EQ(GetU16(buffer.data()), 760);
  EXPECT_EQ(GetU16(buffer.data() + 2), 0);
  // The first four bytes are left out here because the read clears the checksum, while the file
  // still holds it; the length keeps the stored 760.
  EXPECT_EQ(std::string(buffer.begin() + 4, buffer.end()), stored.substr(4));
}

TEST_F(ReportFolder, ReadsPastTheEndOrFailingLeaveZeros) {
  OpenNew();
  const uint32_t address = Append(100);
  std::vector<uint8_t> buffer(300, 0xFF);
  // The record of 100 bytes is the last one, so this address is just past it. The read must return
  // with zeros and not end the report.
  RtReadRecord(address + 100, buffer.data(), 300);  // nothing stored there
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));

  // A descriptor that cannot be read from: the read fails with a system error.
  Database& db = ReportDatabase();
  // The real descriptor is kept so that it can be put back after the failing read.
  const int data = db.data;
  // A directory opens for reading but read() on it fails, which gives a real system error without
  // damaging the set.
  db.data = open(".", O_RDONLY | O_DIRECTORY);
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  ::testing::internal::CaptureStderr();
  RtReadRecord(address, buffer.data(), 300);
  const std::string told = ::testing::internal::GetCapturedStderr();
  close(db.data);
  // Without this the database would keep the number of a closed descriptor, and its later reads
  // and its close would act on that.
  db.data = data;
  EXPECT_EQ(told, "\r?data.acc read error ERROR_ACCESS_DENIED\n");
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReportFolder, AWriteStoresLengthAndSumAndAClearLeavesLengthAndZeros) {
  OpenNew();
  const uint32_t address = Append(200);
  std::vector<uint8_t> record(200, 'w');
  RtWriteRecord(address, record.data(), 200);
  // The sum goes into the file only; the caller's record comes back with the field cleared.
  EXPECT_EQ(GetU16(record.data() + 2), 0);
  std::string stored = Raw(address, 200);
  const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
  EXPECT_EQ(GetU16(bytes), 200);
  // The sum adds the bytes after the four of length and checksum: 196 * 119 = 23324, which fits 16
  // bits.
  EXPECT_EQ(GetU16(bytes + 2), static_cast<uint16_t>(196 * 'w'));
  // The clearing write gets no size argument and takes the length from the record's first two
  // bytes, so they must be set before the call.
  PutU16(record.data(), 200);
  RtWriteRecordClear(address, record.data());
  stored = Raw(address, 200);
  // The length 200 is stored low byte first as C8 00. The explicit count of 2 is needed because
  // the literal holds a NUL.
  EXPECT_EQ(stored, std::string("\xC8\0", 2) + std::string(198, '\0'));
}

TEST_F(ReportFolderDeathTest, RecordWritesThatWouldDamageTheFileEndTheReport) {
  OpenNew();
  std::vector<uint8_t> record(100, 'w');
  // Address 500 lies before the first record at 1024, so a write there would overwrite what the
  // file keeps ahead of its records.
  EXPECT_EXIT(RtWriteRecord(500, record.data(), 100), ::testing::ExitedWithCode(1),
              "Attempt to write to address 500 in data.acc");
  EXPECT_EXIT(RtWriteRecord(2048, record.data(), -1), ::testing::ExitedWithCode(1),
              "\r\\?data.acc record of -1 bytes cannot be written, disk address is: 2048");
}

// The answer is 0 for a good record, 1 when the buffer is smaller than the record (199 for 200)
// and 2 for a wrong checksum. None of them ends the program, unlike the report's own read.
TEST_F(ReportFolder, TheHostsCheckedReadAnswersWhatWentWrong) {
  OpenNew();
  const uint32_t good = Append(200);
  const uint32_t bad = Append(200, "BAD");
  Patch(bad + 150, "\x01");
  struct Case {
    uint32_t address;
    int32_t size;
    int32_t answer;
  } cases[] = {{good, 8192, 0}, {good, 199, 1}, {bad, 8192, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.size, 0xFF);
    EXPECT_EQ(DbReadRecord(buffer.data(), c.size, c.address), c.answer) << c.address << " " << c.size;
    // Answers 0 and 2 both leave the bytes behind the record cleared, which the 0xFF filling makes
    // visible. The buffer's content is not checked when the record did not fit.
    if (c.answer != 1) {
      EXPECT_EQ(buffer[c.size - 1], 0);
    }
  }
}

TEST_F(ReportFolder, TheLockFlushesTheRunTimeOutputFirst) {
  OpenNew();
  RtOpenOutput(3, "printed.txt");
  RtSelectOutput(3);
  for (char c : std::string("before the lock")) RtPutChar(static_cast<uint8_t>(c));
  // The file must still be empty here; otherwise the text found after the lock would not prove
  // that the lock wrote it out.
  EXPECT_EQ(ReadText(folder_ / "printed.txt"), "");
  RtLockDb();
  EXPECT_EQ(ReadText(folder_ / "printed.txt"), "before the lock");
  RtUnlockDb();
  RtCloseOutput(3);
  // Output goes back to channel 0 because channel 3 is closed now.
  RtSelectOutput(0);
}

// A record and its index entry written under the lock by a report that is killed before
// it lets the lock go: the next program finds neither.
TEST_F(ReportFolderDeathTest, WritesUnderALockNeverLetGoAreRolledBack) {
  OpenNew();
  const uint32_t kept = Append(100, "KEPT");
  const std::string data = ReadText(folder_ / "data.acc");
  const std::string index = ReadText(folder_ / "btree.acc");
  // SIGKILL lets no exit handler run, so the lock is never let go in an orderly way. The child
  // leaves three kinds of change behind: a new record, its index entry and an old record cleared
  // in place.
  EXPECT_EXIT(
      {
        RtLockDb();
        std::vector<uint8_t> record(100, 'k');
        RtWriteRecord(kept + 100, record.data(), 100);
        uint8_t key[kKeySize + 1];
        MakeKey(ReportDatabase(), key, "09", "LOST");
        BtreeInsert(ReportDatabase(), key, kept + 100);
        RtWriteRecordClear(kept, record.data());
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // The set is closed and opened again before the comparison, as the next program would meet it.
  // Both files must then equal, byte for byte, what they were before the child ran.
  RtCloseDb();
  RtOpenDb();
  EXPECT_EQ(ReadText(folder_ / "data.acc"), data);
  EXPECT_EQ(ReadText(folder_ / "btree.acc"), index);
  // The same write at the same address, this time with the lock let go, must outlast a close and
  // an open. This shows that the rollback does not undo finished work.
  RtLockDb();
  std::vector<uint8_t> record(100, 'k');
  RtWriteRecord(kept + 100, record.data(), 100);
  RtUnlockDb();
  RtCloseDb();
  RtOpenDb();
  // The first four bytes are length and checksum, which leaves 96 of the 100 to compare.
  EXPECT_EQ(ReadText(folder_ / "data.acc").substr(kept + 100, 100).substr(4), std::string(96, 'k'));
}

TEST_F(ReportFolderDeathTest, WithoutALockFileTheLockEndsTheReport) {
  ASSERT_TRUE(CreateDatabase(".", Variant::Acc));
  std::filesystem::remove(folder_ / "lock.acc");
  RtOpenDb();  // a report that only reads needs no lock file
  EXPECT_EXIT(RtLockDb(), ::testing::ExitedWithCode(1), "\\(mlock\\) CreateFile lock.acc failed ERROR_FILE_NOT_FOUND");
}

}  // namespace
