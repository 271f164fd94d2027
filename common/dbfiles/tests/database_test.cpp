// The database file layer on real files in private folders: record checks, append and
// index, rewrites, deletes, walks, searches, node splits, both file sets, and the failures
// the layer reports.
#include "common/dbfiles/database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "common/dbfiles/failure.h"
#include "common/dbfiles/journal.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Gtest builds a new fixture for each test, so each starts from an empty set in its own folder,
// with HJ01 as the current entity. The helpers look at that set in three ways: Append, Pointer and
// Walk go through the layer, ReadRaw and WriteRaw go past it to the bytes, and Check has another
// process judge the files.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(Variant::Acc); }
  void TearDown() override { CloseDatabase(db_); }

  void Open(Variant variant) {
    // A fatal assertion leaves only this function, but gtest then skips the test body because the
    // failure happened during SetUp. TearDown still runs.
    ASSERT_TRUE(CreateDatabase(folder_.path(), variant));
    ASSERT_EQ(OpenDatabase(db_, folder_.path()), "");
    std::memcpy(db_.entity, "HJ01", 4);
  }

  // The key takes db_.entity as it stands at the call, so a test that switches entity must build
  // the keys of the old entity first. The text starts at byte 6, after four bytes of entity and
  // two of type.
  std::vector<uint8_t> Key(const char* type, const char* text) {
    std::vector<uint8_t> key(kKeySize + 1);
    MakeKey(db_, key.data(), type, text);
    return key;
  }

  // Appends a record of the size whose key is (type, text) and whose body bytes are fill.
  uint32_t Append(const char* type, const char* text, uint32_t size, uint8_t fill = 'b') {
    // The first four bytes hold fill as well. AppendRecord replaces them with the size and the
    // checksum, so callers need not prepare a header. The key follows at byte 4, which means size
    // must leave room for four bytes plus kKeySize.
    std::vector<uint8_t> record(size, fill);
    std::memcpy(record.data() + 4, Key(type, text).data(), kKeySize);
    return AppendRecord(db_, record.data(), size, type);
  }

  // Answers the address the next append will get. In the Acc set that is a byte offset, 1024 while
  // there are no records.
  uint32_t Pointer() {
    uint8_t admin[kAdminSize];
    ReadAdminRecord(db_, admin);
    return DBasePointer(admin);
  }

  // Uses a descriptor of its own, so the bytes are those in the file, with none of the layer's
  // size or checksum checks. The check on pread is an EXPECT because gtest's fatal assertions need
  // a function returning void.
  std::vector<uint8_t> ReadRaw(const char* name, uint64_t offset, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    const int fd = open((folder_ / name).c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, bytes.data(), count, static_cast<off_t>(offset)), static_cast<ssize_t>(count));
    close(fd);
    return bytes;
  }

  // Changes bytes in place behind the layer's back. No checksum is brought up to date, which is
  // what lets the tests make damaged records and index headers.
  void WriteRaw(const char* name, uint64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = open((folder_ / name).c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  // Every live entry of the range, in walk order, as (key text, address).
  std::vector<std::pair<std::string, uint32_t>> Walk(const char* type, const char* from,
                                                     const char* to, bool backward) {
    std::vector<std::pair<std::string, uint32_t>> seen;
    auto fromKey = Key(type, from);
    auto toKey = Key(type, to);
    // The visit answers the address it was given, which leaves the entry as it is; answering 0
    // would clear it. Dropping the first six key bytes removes entity and type, so tests compare
    // the text alone.
    MapRange(db_, fromKey.data(), toKey.data(), backward, [&](const uint8_t* key, uint32_t a) {
      seen.emplace_back(KeyText(key).substr(6, 8), a);
      return a;
    });
    return seen;
  }

  std::string Check() { return RunProgram(TestProgram("dbcheck"), {folder_.path()}, folder_.path()).output; }

  TempFolder folder_;
  Database db_;
};

TEST(DatabaseLayoutTest, KeysCompareAsSignedBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind an embedded NUL, so the X and Y of the third case do reach
  // the keys. As a signed byte 0xE9 is -23, below 'A' at 65, and so the first case expects -1.
  struct Case {
    std::string a;
    std::string b;
    int order;
  } cases[] = {
      {"\xE9"s, "A"s, -1},           // bytes 0x80-0xFF sort before 0x00-0x7F
      {"AB"s, "AC"s, -1},
      {"AB\0X"s, "AB\0Y"s, 0},      // equal once both reach the same NUL
      {"zz"s, "z "s, 1},
  };
  for (const Case& c : cases) {
    uint8_t a[kKeySize] = {}, b[kKeySize] = {};
    std::memcpy(a, c.a.data(), c.a.size());
    std::memcpy(b, c.b.data(), c.b.size());
    EXPECT_EQ(CompareKeys(a, b), c.order) << c.a << " vs " << c.b;
  }
}

// The sum leaves out the size and checksum words, wraps at 65536 and takes every byte
// whatever the length, at any place in memory; the copying form copies exactly the record.
TEST(DatabaseLayoutTest, RecordChecksumSumsTheBytesAfterTheHeader) {
  std::vector<uint8_t> bytes(kMaxRecordSize + 1);
  // The falling pattern gives neighbouring bytes different values, so a skipped or doubled byte
  // shows in the sum.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(255 - i * 13);
  for (uint32_t start : {0u, 1u}) {
    // A length of 4 leaves nothing to sum. The others lie on and beside 4 plus 16 and 4 plus 64,
    // up to the largest record, so that a sum taken in blocks is tested with and without a
    // remainder. Start 1 puts the record at another alignment.
    for (uint32_t length : {4u, 5u, 19u, 20u, 21u, 67u, 68u, 69u, 83u, 4095u, kMaxRecordSize}) {
      const uint8_t* record = bytes.data() + start;
      uint32_t sum = 0;
      for (uint32_t i = 4; i < length; ++i) sum += record[i];
      EXPECT_EQ(RecordChecksum(record, length), static_cast<uint16_t>(sum)) << start << " " << length;
      // The copy has one byte more than the record. It must still be 0xAA afterwards, or the
      // copying form wrote past the length.
      std::vector<uint8_t> copy(length + 1, 0xAA);
      EXPECT_EQ(CopyRecordSummed(copy.data(), record, length), static_cast<uint16_t>(sum)) << start << " " << length;
      EXPECT_TRUE(std::equal(record, record + length, copy.begin())) << start << " " << length;
      EXPECT_EQ(copy[length], 0xAA) << start << " " << length;
    }
  }
  // The largest possible sum is 8188 times 255, or 2087940, which wraps to 56324 in 16 bits.
  const std::vector<uint8_t> full(kMaxRecordSize, 0xFF);
  EXPECT_EQ(RecordChecksum(full.data(), kMaxRecordSize), static_cast<uint16_t>((kMaxRecordSize - 4) * 255));
}

TEST(DatabaseLayoutTest, KeyTypeCodesAndAddressSpans) {
  // From 100 on, the codes count in letters with 26 to a leading letter. 231 is 131 past 100,
  // which is 5 times 26 plus 1, hence F and B; 631 is 531 past it, 20 times 26 plus 11, hence U
  // and L.
  const std::pair<int, const char*> codes[] = {{1, "01"}, {67, "67"}, {100, "AA"}, {125, "AZ"},
                                               {126, "BA"}, {231, "FB"}, {631, "UL"}};
  for (const auto& [type, code] : codes) EXPECT_EQ(KeyTypeCode(type), code) << type;
  // A34 addresses count units of four bytes, so a span rounds up: 61 bytes need 16 units and 60
  // need 15. The Acc span is the size itself.
  EXPECT_EQ(AddressSpan(Variant::A34, 61), 16u);
  EXPECT_EQ(AddressSpan(Variant::A34, 60), 15u);
  EXPECT_EQ(AddressSpan(Variant::Acc, 61), 61u);
  // Four times this address is 2 to the power 32, which would wrap to 0 in 32-bit arithmetic. The
  // offset must therefore be widened before it is multiplied.
  EXPECT_EQ(AddressToOffset(Variant::A34, 0x40000000u), 0x100000000ull);
}

// The addresses follow from the sizes: 1024 plus 100 is 1124, and 61 more is 1185, with no
// rounding in the Acc set.
TEST_F(DatabaseTest, AppendWritesSizeChecksumAndAdvancesThePointer) {
  EXPECT_EQ(Pointer(), 1024u);
  const uint32_t first = Append("09", "DEBTOR1", 100);
  const uint32_t second = Append("09", "DEBTOR2", 61);
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(second, 1124u);
  EXPECT_EQ(Pointer(), 1185u);
  const std::vector<uint8_t> raw = ReadRaw("data.acc", 1024, 100);
  EXPECT_EQ(GetU16(raw.data()), 100);
  // The sum can be taken over the stored record, checksum included, because it starts after the
  // first four bytes.
  EXPECT_EQ(GetU16(raw.data() + 2), RecordChecksum(raw.data(), 100));
  EXPECT_EQ(std::string(raw.begin() + 4, raw.begin() + 17), "HJ0109DEBTOR1");
  EXPECT_EQ(FirstEqual(db_, Key("09", "DEBTOR2").data()), second);
}

TEST_F(DatabaseTest, ReadFailuresAreReportedWithAddressAndKey) {
  const uint32_t address = Append("09", "BAD", 80);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  std::string message;
  EXPECT_TRUE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address, &message));

  // Byte 70 lies in the body, where 'b' becomes 'X'. The size and key stay readable, so the
  // message can name both the address and the key.
  WriteRaw("data.acc", address + 70, {'X'});
  EXPECT_FALSE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address, &message));
  const std::string key = KeyText(Key("09", "BAD").data());
  EXPECT_EQ(message, "Bad record checksum at 1024, record type " + key + ".");

  // The size is stored low byte first, so this declares 59, one below the smallest size these
  // tests store. The body is still damaged from the step before, yet the message is about the
  // size, so the size is checked ahead of the checksum.
  WriteRaw("data.acc", address, {59, 0});
  EXPECT_FALSE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address, &message));
  EXPECT_EQ(message, "Read - record too small at 1024, record type " + key + ", declared size 8192, size read 59.");

  WriteRaw("data.acc", address, {0x01, 0x20});  // 8193
  EXPECT_FALSE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address, &message));
  EXPECT_EQ(message, "Read - record too large at 1024, record type " + key + ", declared size 8192, size read 8193.");
}

TEST_F(DatabaseTest, ReadZeroesTheBufferPastTheRecord) {
  // B starts directly behind A, at offset 70 of the same read. Without the clearing, buffer[70]
  // would show the first size byte of B or the 0xFF put there beforehand.
  const uint32_t address = Append("09", "A", 70, 'q');
  Append("09", "B", 70, 'r');
  std::vector<uint8_t> buffer(kMaxRecordSize, 0xFF);
  ASSERT_TRUE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address));
  EXPECT_EQ(buffer[69], 'q');
  EXPECT_EQ(buffer[70], 0);
  EXPECT_EQ(buffer[kMaxRecordSize - 1], 0);
}

TEST_F(DatabaseTest, EqualKeysGoAfterEachOtherAndSearchesFindThem) {
  const uint32_t a = Append("09", "SAME", 60);
  Append("09", "OTHER", 60);
  const uint32_t b = Append("09", "SAME", 60);
  const uint32_t c = Append("09", "SAME", 60);
  const auto key = Key("09", "SAME");
  EXPECT_EQ(FirstEqual(db_, key.data()), a);
  EXPECT_EQ(LastEqual(db_, key.data()), c);
  // NextAfter starts with the given address as its result, sets it to 0 on meeting that entry and
  // then takes the one that follows. From c nothing follows, so it stays 0; 4444 is not met at
  // all, so the result still equals the address and is turned into 0.
  EXPECT_EQ(NextEqual(db_, key.data(), a), b);
  EXPECT_EQ(NextEqual(db_, key.data(), c), 0u);       // the last of the equal keys
  EXPECT_EQ(NextEqual(db_, key.data(), 4444), 0u);    // no entry holds the address
  // The two searches that found nothing did not record a key, so the one from the last successful
  // search is still there.
  EXPECT_EQ(LastFoundKey(db_), KeyText(key.data()));
}

TEST_F(DatabaseTest, NextInKeyTypeStepsThroughOneKeyTypeOnly) {
  const uint32_t a = Append("09", "AAA", 60);
  const uint32_t b = Append("09", "BBB", 60);
  Append("10", "AAA", 60);
  const auto from = Key("09", "AAA");
  EXPECT_EQ(NextInKeyType(db_, from.data(), a), b);
  EXPECT_EQ(LastFoundKey(db_), KeyText(Key("09", "BBB").data()));
  // The walk starts at AAA again, passes over it and meets b. The upper key keeps type 09 and
  // fills only the text with 'z', so the entry of type 10 lies outside the range and the answer is
  // 0.
  EXPECT_EQ(NextInKeyType(db_, from.data(), b), 0u);
}

TEST_F(DatabaseTest, WalksVisitTheRangeInBothOrders) {
  for (const char* text : {"D", "B", "E", "A", "C"}) Append("09", text, 60);
  // This entry has a text inside the ranges walked below but another type. Since the type comes
  // before the text in the key, it must not turn up in them.
  Append("10", "C", 60);
  auto names = [](const std::vector<std::pair<std::string, uint32_t>>& seen) {
    std::string s;
    for (const auto& [key, address] : seen) s += key.substr(0, 1);
    return s;
  };
  EXPECT_EQ(names(Walk("09", "B", "D", false)), "BCD");
  EXPECT_EQ(names(Walk("09", "B", "D", true)), "DCB");
  EXPECT_EQ(names(Walk("09", "A", "Z", false)), "ABCDE");
  EXPECT_EQ(names(Walk("09", "0", "1", false)), "");
}

TEST_F(DatabaseTest, AVisitThatAnswersZeroClearsTheEntryInTheFile) {
  Append("09", "KEEP", 60);
  Append("09", "DROP", 60);
  auto from = Key("09", "A");
  auto to = Key("09", "Z");
  MapRange(db_, from.data(), to.data(), false, [](const uint8_t* key, uint32_t a) {
    // Answering the address keeps KEEP, answering 0 clears DROP. The searches that follow are new
    // walks, so they show what the index holds afterwards.
    return KeyText(key).substr(6, 4) == "DROP" ? 0u : a;
  });
  EXPECT_EQ(FirstEqual(db_, Key("09", "DROP").data()), 0u);
  EXPECT_NE(FirstEqual(db_, Key("09", "KEEP").data()), 0u);
}

TEST_F(DatabaseTest, AWalkEndsWhenItsKeysAreChangedDuringAVisit) {
  for (const char* text : {"A", "B", "C"}) Append("09", text, 60);
  auto from = Key("09", "A");
  auto to = Key("09", "Z");
  int visits = 0;
  MapRange(db_, from.data(), to.data(), false, [&](const uint8_t*, uint32_t a) {
    ++visits;
    // With the lower key all 'z' and the upper all 0 the range is empty. One visit in total shows
    // that the walk looks at the caller's keys again after a visit; the searches rely on this when
    // they lower their upper key to stop at the entry they found.
    std::memset(from.data(), 'z', kKeySize);
    std::memset(to.data(), 0, kKeySize);
    return a;
  });
  EXPECT_EQ(visits, 1);
}

TEST_F(DatabaseTest, The127thKeySplitsTheRootIntoTwoNodesOf63) {
  // The first header word is the offset of the root, the second the offset where the next new node
  // goes. A fresh index has its root at 8192 and its end at 16384.
  const std::vector<uint8_t> header = ReadRaw("btree.acc", 0, 8);
  EXPECT_EQ(GetU32(header.data()), 8192u);
  EXPECT_EQ(GetU32(header.data() + 4), 16384u);
  char text[16];
  for (int i = 1; i <= 126; ++i) {
    std::snprintf(text, sizeof text, "K%03d", i);
    Append("09", text, 60);
  }
  EXPECT_EQ(GetU32(ReadRaw("btree.acc", 0, 4).data()), 8192u);
  // The root holds 126 keys at most. With the 127th, K001 to K063 stay at 8192, K064 moves up as
  // the separator, and K065 to K127 go to a new node at 16384. The new root takes 24576, which
  // puts the end at 32768.
  Append("09", "K127", 60);
  const std::vector<uint8_t> after = ReadRaw("btree.acc", 0, 8);
  EXPECT_EQ(GetU32(after.data()), 24576u);         // the new root
  EXPECT_EQ(GetU32(after.data() + 4), 32768u);     // two nodes more
  const std::vector<uint8_t> root = ReadRaw("btree.acc", 24576, kNodeSize);
  EXPECT_EQ(NodeCount(root.data()), 1u);
  // Slot 0 carries a child but no key: it leads to the keys below the first one. Keys start at
  // slot 1, whose child holds the keys above its own.
  EXPECT_EQ(SlotChild(root.data(), 0), 8192u);
  EXPECT_EQ(SlotChild(root.data(), 1), 16384u);
  EXPECT_EQ(KeyText(SlotAt(root.data(), 1)).substr(6, 4), "K064");
  EXPECT_EQ(NodeCount(ReadRaw("btree.acc", 8192, kNodeSize).data()), 63u);
  const std::vector<uint8_t> sibling = ReadRaw("btree.acc", 16384, kNodeSize);
  EXPECT_EQ(NodeCount(sibling.data()), 63u);
  EXPECT_EQ(KeyText(SlotAt(sibling.data(), 1)).substr(6, 4), "K065");
  // K064 now sits in the root alone, so the count of 127 holds only if the walk visits inner
  // entries as well as leaves.
  EXPECT_EQ(Walk("09", "K000", "K999", false).size(), 127u);
}

TEST_F(DatabaseTest, WalksOverADeepTreeKeepKeyOrderBothWays) {
  std::vector<std::string> texts;
  char text[16];
  for (int i = 0; i < 600; ++i) {
    // 337 and 600 share no factor, so the products run through all 600 numbers once, starting 0,
    // 337, 74. The leading zeros make text order the same as number order, which the sort below
    // depends on.
    std::snprintf(text, sizeof text, "%04d", (i * 337) % 600);  // out of order
    texts.push_back(text);
    Append("09", text, 60);
  }
  std::sort(texts.begin(), texts.end());
  auto keys = [](const std::vector<std::pair<std::string, uint32_t>>& seen) {
    std::vector<std::string> out;
    for (const auto& [key, address] : seen) out.push_back(key.substr(0, 4));
    return out;
  };
  EXPECT_EQ(keys(Walk("09", "0000", "9999", false)), texts);
  std::vector<std::string> backward(texts.rbegin(), texts.rend());
  EXPECT_EQ(keys(Walk("09", "0000", "9999", true)), backward);
  // Both bounds belong to the range, so 0250 to 0370 are 121 keys. They begin and end inside the
  // tree, which tests how a walk enters and leaves it in both directions.
  const std::vector<std::string> middle(texts.begin() + 250, texts.begin() + 371);
  EXPECT_EQ(keys(Walk("09", "0250", "0370", false)), middle);
  EXPECT_EQ(keys(Walk("09", "0250", "0370", true)), std::vector<std::string>(middle.rbegin(), middle.rend()));
}

TEST_F(DatabaseTest, FiveThousandAppendsPassTheChecker) {
  char text[16];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(text, sizeof text, "%05d", (i * 7919) % 5000);  // out of order
    // A third of the records get a type starting with 0xE9, which sorts before "09" as a signed
    // byte, so both halves of the byte range are in one tree. The sizes run from 60 to 259.
    Append(i % 3 ? "09" : "\xE9Z", text, 60 + static_cast<uint32_t>(i % 200));
  }
  EXPECT_EQ(Check().substr(0, 17), "ok: 5000 records,");
}

TEST_F(DatabaseTest, InnerNodesSplitWhenTheTreeGrowsAThirdLevel) {
  // Ascending keys leave every split node at 63 entries, so 127 x 63 + 1 keys fill the
  // root with leaves until it splits itself.
  char text[16];
  for (int i = 0; i < 8200; ++i) {
    std::snprintf(text, sizeof text, "%05d", i);
    Append("09", text, 60);
  }
  const std::vector<uint8_t> header = ReadRaw("btree.acc", 0, 8);
  const std::vector<uint8_t> root = ReadRaw("btree.acc", GetU32(header.data()), kNodeSize);
  // Going down the first child twice must reach a leaf. A leaf is known by a first child of 0, so
  // the inner node's must be nonzero and the leaf's zero.
  const std::vector<uint8_t> inner = ReadRaw("btree.acc", SlotChild(root.data(), 0), kNodeSize);
  const std::vector<uint8_t> leaf = ReadRaw("btree.acc", SlotChild(inner.data(), 0), kNodeSize);
  EXPECT_NE(SlotChild(inner.data(), 0), 0u);
  EXPECT_EQ(SlotChild(leaf.data(), 0), 0u);
  EXPECT_EQ(Walk("09", "00000", "99999", false).size(), 8200u);
  // The records were appended in key order at 60 bytes each, so number 4321 lies at 1024 plus
  // 259260, which is 260284.
  EXPECT_EQ(FirstEqual(db_, Key("09", "04321").data()), 1024u + 4321u * 60u);
  EXPECT_EQ(Check().substr(0, 17), "ok: 8200 records,");
}

TEST_F(DatabaseTest, ShorterRewriteKeepsSizeAndZeroesTheTail) {
  const uint32_t address = Append("09", "R", 100, 'o');
  std::vector<uint8_t> record(80, 'n');
  std::memcpy(record.data() + 4, Key("09", "R").data(), kKeySize);
  RewriteRecord(db_, record.data(), 80, "09", address);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  ASSERT_TRUE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address));
  // The place keeps its 100 bytes so that the record behind it can still be reached by adding
  // sizes. Because the size read is 100, bytes 80 to 99 come from the file and are not the
  // reader's own clearing past the record.
  EXPECT_EQ(GetU16(buffer.data()), 100);
  EXPECT_EQ(buffer[79], 'n');
  EXPECT_EQ(buffer[80], 0);
  EXPECT_EQ(buffer[99], 0);
}

TEST_F(DatabaseTest, LongerRewriteMovesTheRecordAndReindexesIt) {
  const uint32_t address = Append("09", "MOVE", 60);
  Append("09", "NEXT", 60);
  std::vector<uint8_t> record(120, 'm');
  std::memcpy(record.data() + 4, Key("09", "MOVE").data(), kKeySize);
  RewriteRecord(db_, record.data(), 120, "09", address);
  // MOVE took 1024 to 1083 and NEXT 1084 to 1143, so the longer record goes to the end at 1144 and
  // the pointer moves on by 120 to 1264. The old place keeps its size of 60, which keeps the chain
  // of records whole.
  EXPECT_EQ(FirstEqual(db_, Key("09", "MOVE").data()), 1144u);
  EXPECT_EQ(Pointer(), 1264u);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  ASSERT_TRUE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address));
  EXPECT_EQ(GetU16(buffer.data()), 60);
  EXPECT_EQ(buffer[8], 0);  // the old place is a deleted record
  EXPECT_EQ(Check().substr(0, 14), "ok: 2 records,");
}

TEST_F(DatabaseTest, AMovedRecordLosesTheEntryOfItsOldKey) {
  // The rewrite stamps the current entity, so the moved record's key differs from the
  // key it was indexed under; that old entry must not stay pointing at the deleted place.
  const uint32_t address = Append("09", "MOVE", 60);
  const auto oldKey = Key("09", "MOVE");
  std::memcpy(db_.entity, "HJ02", 4);
  std::vector<uint8_t> record(120, 'm');
  RewriteRecord(db_, record.data(), 120, "09", address);
  EXPECT_EQ(FirstEqual(db_, oldKey.data()), 0u);
  EXPECT_EQ(FirstEqual(db_, Key("09", "").data()), 0u);
  EXPECT_EQ(Check().substr(0, 14), "ok: 1 records,");
}

TEST_F(DatabaseTest, AnInPlaceRewriteWithANewKeyMovesItsIndexEntry) {
  const uint32_t address = Append("09", "OLDNAME", 100);
  std::vector<uint8_t> record(100, 'n');
  std::memcpy(record.data() + 4, Key("09", "NEWNAME").data(), kKeySize);
  // The size is unchanged, so the record stays where it is and only the index changes: the entry
  // under the old key goes and the new key leads to the same address.
  RewriteRecord(db_, record.data(), 100, "09", address);
  EXPECT_EQ(FirstEqual(db_, Key("09", "OLDNAME").data()), 0u);
  EXPECT_EQ(FirstEqual(db_, Key("09", "NEWNAME").data()), address);
  EXPECT_EQ(Check().substr(0, 14), "ok: 1 records,");
}

// A record whose key type byte is 0 reads as deleted, so it is stored and never indexed,
// however it arrives; a rewrite to one takes the old key's entry away.
TEST_F(DatabaseTest, RecordsWithKeyTypeZeroAreStoredButNeverIndexed) {
  struct Case {
    const char* name;
    uint32_t oldSize;  // 0: appended, not rewritten
    uint32_t newSize;
  } cases[] = {{"appended", 0, 80}, {"rewritten in place", 90, 80}, {"rewritten longer", 70, 80}};
  for (const Case& c : cases) {
    const std::string text = std::string("MARK") + c.name;
    std::vector<uint8_t> mark(c.newSize, 0);
    uint32_t address = 0;
    if (c.oldSize == 0) {
      address = AppendRecord(db_, mark.data(), c.newSize);  // entity stamped, key type left 0
    } else {
      const uint32_t old = Append("09", text.c_str(), c.oldSize);
      std::vector<uint8_t> before(kMaxRecordSize);
      ASSERT_TRUE(ReadDataRecord(db_, before.data(), kMaxRecordSize, old));
      DatabaseChange change(db_);
      // The old contents are passed along with the new ones, since the old key is needed to find
      // the entry to remove. The answer is the record's place afterwards, which differs from the
      // old address when it moved.
      address = ReplaceRecord(db_, old, before.data(), mark.data(), c.newSize);
      change.Commit();
    }
    EXPECT_EQ(FirstEqual(db_, Key("09", text.c_str()).data()), 0u) << c.name;
    // This is the key the mark would have if it were indexed: the entity followed by zeros for
    // type and text. Searching for it catches an entry made under the new key, where the search
    // above catches one left under the old.
    uint8_t entityOnly[kKeySize + 1] = {'H', 'J', '0', '1'};
    EXPECT_EQ(FirstEqual(db_, entityOnly), 0u) << c.name;
    std::vector<uint8_t> stored(kMaxRecordSize);
    ASSERT_TRUE(ReadDataRecord(db_, stored.data(), kMaxRecordSize, address)) << c.name;
    EXPECT_TRUE(IsDeletedRecord(stored.data())) << c.name;
  }
  EXPECT_EQ(Check().substr(0, 14), "ok: 0 records,");
}

TEST_F(DatabaseTest, DeleteClearsTheEntryAndLeavesAValidDeletedRecord) {
  const uint32_t address = Append("09", "GONE", 90, 'g');
  DeleteAtAddress(db_, address);
  EXPECT_EQ(FirstEqual(db_, Key("09", "GONE").data()), 0u);
  const std::vector<uint8_t> raw = ReadRaw("data.acc", address, 90);
  EXPECT_EQ(GetU16(raw.data()), 90);
  // The checksum word is zero too, and that is valid: all the bytes it covers are zero, so their
  // sum is 0. This is why the read below succeeds on a deleted record.
  EXPECT_TRUE(std::all_of(raw.begin() + 2, raw.end(), [](uint8_t b) { return b == 0; }));
  std::vector<uint8_t> buffer(kMaxRecordSize);
  EXPECT_TRUE(ReadDataRecord(db_, buffer.data(), kMaxRecordSize, address));
  EXPECT_EQ(Check().substr(0, 14), "ok: 0 records,");
}

TEST_F(DatabaseTest, SuccAddressAndReadNextRowStepThroughTheEntity) {
  const uint32_t a = Append("09", "A", 60);
  std::memcpy(db_.entity, "XX01", 4);
  Append("04", "OTHER", 60);
  std::memcpy(db_.entity, "HJ01", 4);
  const uint32_t row = Append("04", "ROW", 64);
  const uint32_t c = Append("09", "C", 62);
  DeleteAtAddress(db_, c);
  // The records lie at 1024, 1084, 1144 and 1208. From the first, the step passes over the one of
  // entity XX01 and lands on the row at 1144.
  EXPECT_EQ(SuccAddress(db_, a), row);
  EXPECT_EQ(SuccAddress(db_, a, "09"), 0u);  // the only later 09 record is deleted
  // Starting from 0 covers the whole file. The 04 record of the other entity comes first at 1084
  // and must be passed over.
  EXPECT_EQ(SuccAddress(db_, 0, "04"), row);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  EXPECT_EQ(ReadNextRow(db_, buffer.data(), a, true), row);
  EXPECT_EQ(GetU16(buffer.data()), 64);
  EXPECT_EQ(ReadNextRow(db_, buffer.data(), row, true), 0u);
  // With true the search starts behind the given address, so it finds nothing more; with false the
  // row at that address counts and is the answer.
  EXPECT_EQ(ReadNextRow(db_, buffer.data(), row, false), row);
}

TEST_F(DatabaseTest, DamageByteFlipsBitTwoOfTheSizeField) {
  const uint32_t address = Append("09", "D", 64);
  DamageByte(db_, address);
  // The low byte of the size changes from 64 to 68, so the record now claims four bytes more than
  // it has.
  EXPECT_EQ(ReadRaw("data.acc", address, 1)[0], 64 ^ 4);
}

TEST(DatabaseSetTest, OpenChoosesTheSetAndNamesTheMissingFile) {
  TempFolder folder;
  Database db;
  EXPECT_EQ(OpenDatabase(db, folder.path()), "data.a34 file not found");
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::A34));
  EXPECT_EQ(OpenDatabase(db, folder.path()), "");
  EXPECT_EQ(db.variant, Variant::A34);
  // Both sets now lie in the folder, and the Acc set is the one opened.
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  EXPECT_EQ(OpenDatabase(db, folder.path()), "");
  EXPECT_EQ(db.variant, Variant::Acc);
  std::filesystem::remove(folder / "lock.acc");
  // A complete A34 set is still there, but the presence of data.acc has settled the choice. A
  // broken Acc set is reported instead of being passed over for the other.
  EXPECT_EQ(OpenDatabase(db, folder.path()), "lock.acc file not found");
  std::filesystem::remove(folder / "btree.acc");
  std::filesystem::remove(folder / "data.acc");
  std::filesystem::remove(folder / "btree.a34");
  EXPECT_EQ(OpenDatabase(db, folder.path()), "btree.a34 file not found");
  EXPECT_FALSE(CreateDatabase(folder.path(), Variant::A34));  // never over an existing set
  CloseDatabase(db);
}

TEST(DatabaseSetTest, A34AddressesCountFourByteUnits) {
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::A34));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  std::vector<uint8_t> record(61, 'x');
  // The admin record fills 1024 bytes, or 256 units. The 61 bytes take 16 units with three bytes
  // of padding, so the next record is at 272, and its 15 units bring the pointer to 287.
  EXPECT_EQ(AppendRecord(db, record.data(), 61, "09"), 256u);
  EXPECT_EQ(AppendRecord(db, record.data(), 60, "09"), 272u);
  uint8_t admin[kAdminSize];
  ReadAdminRecord(db, admin);
  EXPECT_EQ(DBasePointer(admin), 287u);
  std::vector<uint8_t> buffer(kMaxRecordSize);
  EXPECT_TRUE(ReadDataRecord(db, buffer.data(), kMaxRecordSize, 272));
  EXPECT_EQ(GetU16(buffer.data()), 60);
  // Address 255 is the last unit of the admin record.
  EXPECT_THROW(WriteDataRecord(db, buffer.data(), 60, 255), Failure);
  CloseDatabase(db);
  EXPECT_EQ(RunProgram(TestProgram("dbcheck"), {folder.path()}, folder.path()).output.substr(0, 14),
            "ok: 2 records,");
}

// The text of the failure the call reports, or "" when it reports none.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    // The text is copied into the returned string before the exception object goes away. Other
    // exception types are not caught and fail the test.
    return failure.what();
  }
  return "";
}

TEST_F(DatabaseTest, AnInsertIntoAnIndexWithoutARootChangesNothing) {
  // Zeroes the root offset in the index header. The file is then compared as a whole, so the
  // insert must notice this before it writes a node or moves the end.
  WriteRaw("btree.acc", 0, {0, 0, 0, 0});
  const std::string before = ReadText(folder_ / "btree.acc");
  const auto key = Key("09", "NOROOT");
  EXPECT_EQ(FailureOf([&] { BtreeInsert(db_, key.data(), 1024); }), "btree.acc has no root block");
  EXPECT_EQ(ReadText(folder_ / "btree.acc"), before);
}

// A program that installs no handler gets the failure thrown, with the text a program
// that ends on it shows.
TEST(DatabaseFailureTest, MisuseAndDamageAreReportedWithTheirTexts) {
  Database closed;
  uint8_t buffer[kMaxRecordSize] = {};
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  // The deletion case reads a key from the start of this shared buffer. The read at 5000 may
  // overwrite it, so that case stands last.
  std::memcpy(buffer, "HJ0109KEY", 9);
  struct Case {
    const char* text;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Read called with tarvo database not opened", [&] { ReadDataRecord(closed, buffer, 100, 1024); }},
      {"Write called with tarvo database not opened", [&] { WriteDataRecord(closed, buffer, 100, 1024); }},
      {"Btree not open", [&] { MapRange(closed, buffer, buffer, false, {}); }},
      {"Attempt to write to address 0 in data.acc", [&] { WriteDataRecord(db, buffer, 100, 0); }},
      // Every address inside the admin record, not only 0.
      {"Attempt to write to address 500 in data.acc", [&] { WriteDataRecord(db, buffer, 100, 500); }},
      {"Attempt to write to address 1023 in data.acc", [&] { WriteDataRecord(db, buffer, 100, 1023); }},
      {"Bdelspecific with zero dadr key =HJ0109KEY", [&] { Bdelspecific(db, buffer, 0); }},
      {"Read - record too small at 5000, record type , declared size 8192, size read 0.",
       [&] { ReadDataRecord(db, buffer, 8192, 5000); }},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.call), c.text);
  // A failed system call carries its error, which the program names.
  Database broken;
  // Descriptor 1000 is not open here, so the read fails in the system call. The failure carries a
  // number, 6 in this case, and Message asks the given function for its name, which lets a program
  // supply its own table.
  broken.data = broken.btree = broken.lock = 1000;
  try {
    ReadAdminRecord(broken, buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Message([](int32_t code) { return code == 6 ? "ERROR_INVALID_HANDLE" : "?"; }),
              "data.acc read failed ERROR_INVALID_HANDLE");
  }
  CloseDatabase(db);
}

// A change cut short by a damaged index node is rolled back and the lock let go before the
// failure leaves the layer: the files are as before and another open set may write.
TEST(DatabaseFailureTest, AChangeCutShortIsRolledBackAndTheLockFreed) {
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  std::memcpy(db.entity, "HJ01", 4);
  std::vector<uint8_t> record(100, 'r');
  AppendRecord(db, record.data(), 100, "09");
  uint8_t count[4];
  PutU32(count, 5000);  // a damaged root node
  // The entry count is at byte 60 of a node, and the root is at 8192. The count of 5000 is far
  // beyond the 126 a node can hold, so the append fails when it reaches the index.
  const int fd = open((folder / "btree.acc").c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, count, 4, 8192 + 60), 4);
  close(fd);
  const std::string data = ReadText(folder / "data.acc");
  EXPECT_EQ(FailureOf([&] { AppendRecord(db, record.data(), 100, "09"); }), "btree.acc node at 8192 holds 5000 entries");
  EXPECT_EQ(ReadText(folder / "data.acc"), data);
  Database other;
  ASSERT_EQ(OpenDatabase(other, folder.path()), "");
  EXPECT_FALSE(ChangeLeftOpen(other));
  // An open file description lock conflicts between two descriptors even within one process, so
  // this attempt would fail if db still held its lock. Zeroed fields make the range start at byte
  // 0 and leave l_pid at 0, as this kind of lock requires.
  struct flock region = {};
  region.l_type = F_WRLCK;
  region.l_len = static_cast<off_t>(kLockRangeLength);
  EXPECT_EQ(fcntl(other.lock, F_OFD_SETLK, &region), 0) << "the lock is still held";
  CloseDatabase(other);
  CloseDatabase(db);
}

// A program that ends on failures installs its handler, which gets the failure first.
TEST(DatabaseFailureTest, TheProgramsHandlerGetsTheFailure) {
  // The threadsafe style runs the statement in a newly started copy of the test program. The
  // handler is installed there alone, so tests in this process that expect a thrown Failure are
  // not affected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFailureHandler([](const Failure& failure) {
          std::fprintf(stderr, "ended: %s\n", failure.what());
          std::_Exit(3);
        });
        Database closed;
        uint8_t buffer[100] = {};
        ReadDataRecord(closed, buffer, 100, 1024);
      },
      ::testing::ExitedWithCode(3), "ended: Read called with tarvo database not opened");
}

TEST(DatabaseLockTest, AnAppendWaitsWhileAnotherOpenSetHoldsTheLock) {
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  Database holder;
  ASSERT_EQ(OpenDatabase(holder, folder.path()), "");
  LockDatabase(holder);
  const pid_t child = StartProgram(TestProgram("dbappend"), {folder.path(), "1", "WAIT", folder / "wait.txt"},
                                   folder.path(), folder / "wait.log");
  ASSERT_GT(child, 0);
  // While the lock is held the child cannot finish; give it ample time to try.
  int status = 0;
  for (int i = 0; i < 30; ++i) {
    // With WNOHANG, 0 means the child is still running. Thirty rounds of 20 ms watch it for about
    // 600 ms, and a child that ended early for another reason would fail here as well.
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "appended while the lock was held";
    usleep(20 * 1000);
  }
  UnlockDatabase(holder);
  EXPECT_EQ(WaitProgram(child), 0) << ReadText(folder / "wait.log");
  EXPECT_EQ(ReadText(folder / "wait.txt"), "1024 60\n");
  CloseDatabase(holder);
}

TEST(DatabaseLockTest, TwoProcessesAppendingAtOnceGetDistinctPlaces) {
  TempFolder folder;
  ASSERT_TRUE(CreateDatabase(folder.path(), Variant::Acc));
  const pid_t one = StartProgram(TestProgram("dbappend"), {folder.path(), "1000", "ONE", folder / "one.txt"},
                                 folder.path(), folder / "one.log");
  const pid_t two = StartProgram(TestProgram("dbappend"), {folder.path(), "1000", "TWO", folder / "two.txt"},
                                 folder.path(), folder / "two.log");
  ASSERT_EQ(WaitProgram(one), 0) << ReadText(folder / "one.log");
  ASSERT_EQ(WaitProgram(two), 0) << ReadText(folder / "two.log");
  std::set<uint32_t> addresses;
  uint64_t sizes = 0;
  for (const char* name : {"one.txt", "two.txt"}) {
    std::istringstream lines(ReadText(folder / name));
    uint32_t address = 0, size = 0;
    while (lines >> address >> size) {
      // The set drops duplicates, so 2000 addresses mean that no two appends got the same place.
      // The sum of sizes then has to match the pointer, which shows that no append was lost and no
      // space was left between records.
      addresses.insert(address);
      sizes += size;
    }
  }
  EXPECT_EQ(addresses.size(), 2000u);
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder.path()), "");
  uint8_t admin[kAdminSize];
  ReadAdminRecord(db, admin);
  EXPECT_EQ(DBasePointer(admin), 1024 + sizes);
  CloseDatabase(db);
  EXPECT_EQ(RunProgram(TestProgram("dbcheck"), {folder.path()}, folder.path()).output.substr(0, 17),
            "ok: 2000 records,");
}

}  // namespace
