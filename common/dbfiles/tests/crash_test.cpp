// Changes of the database cut short at every one of their writes, whole or torn in half,
// as SIGKILL can cut them: the independent checker passes on what the crash leaves, and the
// next program to open the set finds the change either whole or not done at all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

using Contents = std::map<std::string, std::vector<uint8_t>>;  // key -> record, by the index

// Records keyed "K001".."K<count>" of sizes 60 to 99, appended in key order.
void MakeBase(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(CreateDatabase(folder, Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder), "");
  std::memcpy(db.entity, "HJ01", 4);
  for (int i = 1; i <= count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "K%03d", i);
    const uint32_t size = 60 + static_cast<uint32_t>(i % 40);
    std::vector<uint8_t> record(size, static_cast<uint8_t>(i));
    uint8_t key[kKeySize + 1];
    MakeKey(db, key, "09", text);
    std::memcpy(record.data() + kKeyOffset, key, kKeySize);
    AppendRecord(db, record.data(), size, "09");
  }
  CloseDatabase(db);
}

// What a reader finds through the index after opening the set (which rolls back a change
// left open).
Contents Read(const std::string& folder) {
  Database db;
  EXPECT_EQ(OpenDatabase(db, folder), "");
  uint8_t from[kKeySize + 1] = {};
  uint8_t to[kKeySize + 1] = {};
  std::memset(from, 0x80, kKeySize);
  std::memset(to, 0x7f, kKeySize);
  Contents contents;
  MapRange(db, from, to, false, [&](const uint8_t* key, uint32_t address) {
    std::vector<uint8_t> record(kMaxRecordSize);
    EXPECT_TRUE(ReadDataRecord(db, record.data(), kMaxRecordSize, address));
    record.resize(GetU16(record.data()));
    contents[KeyText(key)] = record;
    return address;
  });
  CloseDatabase(db);
  return contents;
}

void CopySet(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(to);
  for (const char* name : {"data.acc", "btree.acc", "lock.acc"}) {
    std::filesystem::copy_file(from + "/" + name, to + "/" + name, std::filesystem::copy_options::overwrite_existing);
  }
}

std::string Check(const std::string& folder) { return RunProgram(TestProgram("dbcheck"), {folder}, folder).output; }

// Runs the operation on a copy of the base set killed at each of its writes in turn.
void CrashAtEveryWrite(const std::string& base, const char* operation) {
  TempFolder folder;
  const std::string what = std::string(operation) + " on " + base;
  const Contents before = Read(base);
  const std::string whole = folder / "whole";
  CopySet(base, whole);
  const ProgramRun dry = RunProgram(TestProgram("dbcrash"), {whole, operation, "0", "0"}, whole);
  ASSERT_EQ(dry.exitCode, 0) << what << dry.output;
  const long writes = std::stol(dry.output);
  const Contents after = Read(whole);
  ASSERT_NE(before, after) << what;
  int undone = 0;
  for (long crashAt = 1; crashAt <= writes; ++crashAt) {
    for (const char* torn : {"0", "1"}) {
      const std::string where = what + ", killed at write " + std::to_string(crashAt) + " torn " + torn;
      const std::string cut = folder / "cut";
      CopySet(base, cut);
      const ProgramRun run = RunProgram(TestProgram("dbcrash"), {cut, operation, std::to_string(crashAt), torn}, cut);
      ASSERT_EQ(run.exitCode, 128 + SIGKILL) << where << run.output;
      EXPECT_EQ(Check(cut).substr(0, 4), "ok: ") << where << Check(cut);
      const Contents found = Read(cut);
      EXPECT_TRUE(found == before || found == after) << where;
      undone += found == before;
      EXPECT_EQ(Check(cut).substr(0, 4), "ok: ") << where << " after reopening";
    }
  }
  // Killed before its last write the change is undone; with that write begun it stands.
  EXPECT_GT(undone, 0) << what;
  EXPECT_LT(undone, 2 * writes) << what;
}

TEST(DatabaseCrashTest, AChangeCutShortAtAnyWriteIsWholeOrUndone) {
  TempFolder folder;
  // 126 records fill the root, so one more key splits it; 190 fill a leaf below the root.
  MakeBase(folder / "full-root", 126);
  MakeBase(folder / "full-leaf", 190);
  const std::pair<const char*, const char*> cases[] = {{"full-root", "append"}, {"full-leaf", "append"},
                                                       {"full-root", "grow"},   {"full-root", "rename"},
                                                       {"full-root", "shrink"}, {"full-root", "delete"}};
  std::vector<std::thread> runs;
  for (const auto& [base, operation] : cases) runs.emplace_back(CrashAtEveryWrite, folder / base, operation);
  for (std::thread& run : runs) run.join();
}

}  // namespace
