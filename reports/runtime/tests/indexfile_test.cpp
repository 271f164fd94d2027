// The report's index routines on real sets: a walk of the sample company agrees entry for
// entry with the independent checker, finds answer the newest of equal keys, and random
// inserts and deletes through the node cache keep the index what an ordered multimap says,
// readable by the checker and by zov.
#include "reports/runtime/indexfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "reports/runtime/tests/reportfolder.h"
#include "zov/main/tests/run_zov.h"

using namespace dbfiles;

namespace {

// What the walks of a test saw: "depth offset address key" lines, the key up to its NUL.
std::vector<std::string> seen;

int32_t Note(uint8_t* entry, uint32_t address, int32_t depth, uint32_t offset) {
  std::ostringstream line;
  line << depth << ' ' << offset << ' ' << address << ' ' << KeyText(entry);
  seen.push_back(line.str());
  return 1;
}

// Every key of the sample company: from below every byte to above it.
const std::string kLowest(1, '\x80');
const std::string kHighest(kKeySize, '\x7f');

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ReportIndex : public ReportFolder {
 protected:
  // The checker's listing of the live entries, without its summary line, each key
  // blank-padded after its NUL as a report sees it (the sample company holds keys ended by
  // one).
  std::vector<std::string> Listed() {
    std::vector<std::string> lines = Lines(RunProgram(TestProgram("dbcheck"), {folder_.path(), "--list"}, folder_.path()).output);
    EXPECT_EQ(lines.back().substr(0, 3), "ok:") << lines.back();
    lines.pop_back();
    for (std::string& line : lines) {
      const size_t key = line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1;
      line.resize(key + kKeySize, ' ');
    }
    return lines;
  }
  std::vector<std::string> ScanAll() {
    seen.clear();
    BtreeScan(kLowest.c_str(), kHighest.c_str(), Note);
    return seen;
  }
};

TEST_F(ReportIndex, AWalkOfTheSampleCompanyMatchesTheCheckerAndFindsAnswerTheNewest) {
  const ProgramRun made = RunProgram(SuiteProgram("makesample"), {folder_.path()}, folder_.path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  RtOpenDb();
  BtreeInit();
  const std::vector<std::string> listed = Listed();
  ASSERT_GT(listed.size(), 200u);
  EXPECT_EQ(ScanAll(), listed);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const std::string& l) { return l[0] == '2'; }));

  // A second record under the key of the first entry.
  const std::string text = listed.front().substr(listed.front().size() - kKeySize);
  std::vector<uint8_t> record(80, 'd');
  std::memcpy(record.data() + kKeyOffset, text.data(), kKeySize);
  std::memcpy(ReportDatabase().entity, text.data(), 4);
  const uint32_t newer = AppendRecord(ReportDatabase(), record.data(), 80);
  EXPECT_EQ(BtreeFind(text.c_str()), newer);
  Database other;
  ASSERT_EQ(OpenDatabase(other, folder_.path()), "");
  EXPECT_EQ(LastEqual(other, reinterpret_cast<const uint8_t*>(text.data())), newer);
  CloseDatabase(other);
  EXPECT_EQ(ScanAll(), Listed());
}

// Keys of 56 bytes in the index's order: signed bytes.
struct SignedOrder {
  bool operator()(const std::string& a, const std::string& b) const { return CompareKeys(
      reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data())) < 0; }
};

TEST_F(ReportIndex, RandomInsertsAndDeletesAgreeWithAMultimap) {
  OpenNew();
  BtreeInit();
  std::mt19937 random(57);
  std::multimap<std::string, uint32_t, SignedOrder> expected;
  std::vector<std::pair<std::string, uint32_t>> live;
  std::vector<uint8_t> record(60);
  uint32_t end = FirstRecordAddress(Variant::Acc);
  int inserts = 0, deletes = 0;
  for (int step = 1; inserts < 20000 || deletes < 5000; ++step) {
    const bool remove = deletes < 5000 && live.size() > 100 && (inserts == 20000 || random() % 5 == 0);
    if (remove) {
      const size_t pick = random() % live.size();
      const auto [key, address] = live[pick];
      live[pick] = live.back();
      live.pop_back();
      BtreeDelete(key.c_str(), address);
      platform::bytes::PutU16(record.data(), 60);
      RtWriteRecordClear(address, record.data());
      auto [first, last] = expected.equal_range(key);
      expected.erase(std::find_if(first, last, [&](const auto& e) { return e.second == address; }));
      ++deletes;
    } else {
      char text[kKeySize + 1];
      std::snprintf(text, sizeof text, "HJ0109%05u%-45s", static_cast<unsigned>(random() % 5000), "");
      std::fill(record.begin(), record.end(), 'r');
      std::memcpy(record.data() + kKeyOffset, text, kKeySize);
      RtWriteRecord(end, record.data(), 60);
      BtreeInsert(text, end);
      expected.emplace(text, end);
      live.emplace_back(text, end);
      end += 60;
      ++inserts;
    }
    if (step % 1000 == 0) {
      std::vector<std::string> want;
      for (const auto& [key, address] : expected) want.push_back(std::to_string(address) + " " + key);
      seen.clear();
      BtreeScan(kLowest.c_str(), kHighest.c_str(), [](uint8_t* entry, uint32_t address, int32_t, uint32_t) {
        seen.push_back(std::to_string(address) + " " + KeyText(entry));
        return 0;
      });
      ASSERT_EQ(seen, want) << "after step " << step;
      for (int probe = 0; probe < 50; ++probe) {
        char text[kKeySize + 1];
        std::snprintf(text, sizeof text, "HJ0109%05u", static_cast<unsigned>(random() % 5000));
        const std::string key = text + std::string(kKeySize - std::strlen(text), ' ');
        auto [first, last] = expected.equal_range(key);
        EXPECT_EQ(BtreeFind(text), first == last ? 0u : std::prev(last)->second) << text;
      }
    }
  }
  SetDBasePointer(ReportDatabase(), end);
  RtCloseDb();
  const std::string checked = RunProgram(TestProgram("dbcheck"), {folder_.path()}, folder_.path()).output;
  EXPECT_EQ(checked.substr(0, 4 + std::to_string(expected.size()).size() + 9),
            "ok: " + std::to_string(expected.size()) + " records,")
      << checked;

  ZovSandbox zov;
  for (const char* file : {"data.acc", "btree.acc", "lock.acc"}) std::filesystem::copy_file(folder_ / file, zov.folder() + "/" + file);
  const ZovRun run = zov.RunText(
      "let o = opentarvo () and out = () in valof (scan (\"HJ0109\", \"HJ0109z\", (fn x . out := out au x 1)); res out)");
  ASSERT_EQ(run.exitCode, 0) << run.err << zov.ErrorLog();
  std::string want = "(";
  for (const auto& [key, address] : expected) want += std::to_string(address) + ", ";
  want.replace(want.size() - 2, 2, ")\r\n");
  EXPECT_EQ(run.out, want);
}

}  // namespace
