// The database builtins seen from scripts run by the real zov program, against the sample
// company made by makesample or a new empty database: what a script prints, the record
// bytes it leaves in data.acc, the index the checker walks, and the messages of bad calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/dbfiles/database.h"
#include "zov/main/tests/run_zov.h"

// Drives the builtins from outside: a test writes a script, runs it in a sandbox folder and
// compares the printed text with values worked out by hand. Opened wraps a script body with the
// opening and the entity, while U16, U32, Double and Sealed build the expected record bytes
// without using the code under test. The NewDatabase fixture makes an empty database before each
// of its tests, and Check runs the separate checker over the files a script left behind.
// SampleCompany starts from generated data instead.
extern char** environ;

namespace {

// Record type AB: a 6-character key code, an 11-character name (so the integer after it
// skips the odd offset 71) and an amount: 84 bytes.
const std::string kAb = "let dds = (\"AB\", (\"code\", 1, 6), (\"name\", 2, 11), (\"qty\", 3, 4), (\"amount\", 6, 8)) in ";

// The body runs after opening with the entity HJ01: a sequence of statements, or one let.
std::string Opened(const std::string& body) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  const bool let = body.rfind("let ", 0) == 0;
  // A let is put in parentheses to stand as one statement of the valof; a sequence is already in
  // statement form.
  return "let o = opentarvo () in valof (setentity \"HJ01\"; " + (let ? "(" + body + ")" : body) + ")";
}

// Low byte first: 84 gives the bytes 0x54 and 0.
std::string U16(uint16_t value) { return std::string{static_cast<char>(value), static_cast<char>(value >> 8)}; }

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  // Low byte first, so -7, passed as 0xFFFFFFF9, gives F9 FF FF FF.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string Double(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // Low half first, as the record stores it: 2.5 is 0x4004000000000000, so its first four bytes
  // are zero.
  return U32(static_cast<uint32_t>(bits)) + U32(static_cast<uint32_t>(bits >> 32));
}

// A whole record: size, checksum over bytes 4 .. end, then the bytes.
std::string Sealed(const std::string& body) {
  uint32_t sum = 0;
  // Unsigned, so that a byte such as 0xF9 adds 249 and not a negative number.
  for (unsigned char c : body) sum += c;
  // The size counts its own two bytes and the checksum's two: a body of 80 bytes gives 84. The sum
  // keeps its low 16 bits.
  return U16(static_cast<uint16_t>(body.size() + 4)) + U16(static_cast<uint16_t>(sum)) + body;
}

// Mostly pads key text, which fills 50 characters: a two-character code needs Blanks(48).
std::string Blanks(size_t n) { return std::string(n, ' '); }

class NewDatabase : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a missing database.
  void SetUp() override { ASSERT_TRUE(CreateDatabase(sandbox_.folder(), variant_)); }

  ZovRun Run(const std::string& script) { return sandbox_.RunText(script); }
  std::string Data() { return ReadFile(sandbox_.folder() + "/data.acc"); }
  // The path that script messages begin with, for tests that compare a whole message.
  std::string Script() { return sandbox_.folder() + "/script.zov"; }
  // Answers what dbcheck prints for the sandbox folder. TARVO_TEST_BIN must be set, as its value
  // is made into a string.
  std::string Check() {
    return sandbox_.Run({sandbox_.folder()}, {}, std::string(getenv("TARVO_TEST_BIN")) + "/dbcheck").out;
  }

  // SetUp reads this after construction, so a derived fixture can choose another variant in its
  // constructor.
  dbfiles::Variant variant_ = dbfiles::Variant::Acc;
  ZovSandbox sandbox_;
};

TEST_F(NewDatabase, PutWritesAlignedZeroFilledRecordsThatRowReadsBack) {
  // The second tuple's strings are longer than their fields and it lacks the amount.
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"C1\", \"Hammer\", 5, 2.5)) in let b = putr (dds, (\"LONGCODE\", \"A name far too long\", -7)) in "
      "res (o, a, b, row (dds, a), row (dds, b), getentity ())"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // The leading empty item is the answer of a successful opentarvo. The first record starts at
  // 1024 and the second 84 bytes later. Texts are cut to 6 and 11 characters or filled with
  // blanks, and the missing amount reads as zero.
  EXPECT_EQ(run.out, "(, 1024, 1108, (C1    , Hammer     , 5, 2.500000), (LONGCO, A name far , -7, 0.000000), HJ01)\r\n");
  const std::string data = Data();
  ASSERT_EQ(data.size(), 1024u + 84 + 84);
  // The 84 bytes are 4 of header, 6 of entity and type, 50 of key text, 11 of name, one zero byte
  // for alignment, 4 of integer and 8 of amount.
  EXPECT_EQ(data.substr(1024, 84),
            Sealed("HJ01AB" "C1" + Blanks(48) + "Hammer     " + std::string(1, '\0') + U32(5) + Double(2.5)));
  EXPECT_EQ(data.substr(1108, 84),
            Sealed("HJ01AB" "LONGCO" + Blanks(44) + "A name far " + std::string(1, '\0') + U32(-7) + Double(0)));
  // Compares just the 14 characters up to the record count, so the rest of the checker's line may
  // change.
  EXPECT_EQ(Check().substr(0, 14), "ok: 2 records,");
}

TEST_F(NewDatabase, ThousandsOfPutsLeaveAnIndexTheCheckerAccepts) {
  // The codes come in scattered order, 7919, 5831, 3743 and so on. They do not repeat, because
  // 10007 is prime and i stays below it, so the index takes 5000 different keys in mixed places.
  ZovRun run = Run(kAb + Opened(
      "for i = 1 to 5000 in put (dds, (hex ((i * 7919) rem 10007), \"n\", i));"
      "res (first (\"AB\", hex 7919)) 1"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Code 7919 belongs to i = 1, the first record of the file.
  EXPECT_EQ(run.out, "1024\r\n");
  EXPECT_EQ(Check().substr(0, 17), "ok: 5000 records,");
}

TEST_F(NewDatabase, CheckReportsAMismatchAndWritesNothing) {
  // A date value comes from reading the integer field as a date.
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"C1\", \"Hammer\", 5, 2.5)) in "
      "let when = (row ((\"AB\", (\"code\", 1, 6), (\"name\", 2, 11), (\"when\", 4, 4)), a)) 2 in "
      "let before = datasize () in "
      "res (check (dds, (\"C2\", \"Saw\", when)), check (dds, (\"C2\", \"Saw\", 1, 1)), check (dds, (\"C2\", \"Saw\", 1, 1.0)), "
      "datasize () - before)"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Of the three checks, the first meets a date where a ref belongs, the second an integer where a
  // num belongs, and the third fits and gives empty text. The final 0 is the growth of the data
  // file.
  EXPECT_EQ(run.out, "(" + Script() + " line 1, Put qty - non ref, " + Script() + " line 1, Put amount - non num, , 0)\r\n");
}

TEST_F(NewDatabase, PutBackRewritesInPlaceOrMovesALongerRecord) {
  // Against the 84 bytes of the first record, this DDS makes one of 64 bytes and the next one of
  // 90, so the rewrites cover equal, shorter and longer.
  const std::string shortDds = "(\"AB\", (\"code\", 1, 6), (\"name\", 2, 4))";
  const std::string longDds = "(\"AB\", (\"code\", 1, 6), (\"name\", 2, 30))";
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"P1\", \"Hammer\", 5, 2.5)) in valof ("
      "putback (dds, (\"P1\", \"Saw\", 6, 1.0), a);"
      "(row (dds, a), datasize ());"
      "putback (" + shortDds + ", (\"P1\", \"Axe\"), a);"
      "(row (dds, a), datasize ());"
      "putback (" + longDds + ", (\"P1\", \"Chisel\"), a);"
      "res ((first (\"AB\", \"P1\")) 1, (find (\"AB\", \"P1\")) 1, row (" + longDds + ", 1108), datasize ()))"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // The equal and the shorter rewrite leave the end at 1108. After the shorter one the name stops
  // at a zero byte behind "Axe " and the later fields read as zero. The longer record goes to
  // 1108, where first and find both lead, and moves the end to 1198.
  EXPECT_EQ(run.out,
            "((P1    , Saw        , 6, 1.000000), 1108)"
            "((P1    , Axe , 0, 0.000000), 1108)"
            "(1108, 1108, (P1    , Chisel                        ), 1198)\r\n");
  const std::string data = Data();
  // The shorter rewrite kept the size and zeroed the tail; the move left a deleted record.
  EXPECT_EQ(data.substr(1024, 84), U16(84) + std::string(82, '\0'));
  // The record left at 1024 is not counted, and the checker accepts it.
  EXPECT_EQ(Check().substr(0, 14), "ok: 1 records,");
}

TEST_F(NewDatabase, WalksVisitTheirRangeDeleteAndEndEarly) {
  // The walks build on each other: K3 is visited by the early ones, then deleted, so the final
  // backward scan must pass over it. Every callback adds to the same out, which makes the printed
  // tuple a log of the visits in order.
  ZovRun run = Run(kAb + Opened(
      "let out = () and codes = (fn x . (row (dds, x 1)) 0) in valof ("
      "foreach c of (\"K1\", \"K2\", \"K3\", \"K4\", \"K5\") in put (dds, (c, \"k\", 1));"
      "map (\"AB\", \"K2\", \"K4\", (fn x . out := out au codes x));"
      "mapb (\"AB\", \"K2\", \"K4\", (fn x . out := out au codes x));"
      "scan (\"HJ01ABK4\", \"HJ01ABz\", (fn x . out := out au x));"
      "map (\"AB\", \"K3\", \"K3\", (fn x . delete ()));"
      "map (\"AB\", \"\", \"z\", (fn x . valof (out := out au codes x; if codes x = \"K2    \" do endmap (); res 0)));"
      "map (\"AB\", \"K1\", \"K1\", (fn x . map (\"AB\", \"K5\", \"K5\", (fn y . out := out au inmap ()))));"
      "map (\"AB\", \"K5\", \"K5\", (fn x . putback (dds, (\"K5\", \"changed\", 9, 9.5), x 1)));"
      "scanb (\"HJ01AB\", \"HJ01ABz\", (fn x . out := out au codes x));"
      "res (out, inmap (), (first (\"AB\", \"K3\")) 1, row (dds, (first (\"AB\", \"K5\")) 1)))"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  const std::string k4 = "HJ01ABK4" + Blanks(48);
  const std::string k5 = "HJ01ABK5" + Blanks(48);
  // Map gives K2 to K4 and mapb the same range backwards. Scan hands over (key, address) pairs
  // from K4 up, and the walk ended by endmap stops after K2. The nested walk reports depth 2, then
  // scanb lists K5, K4, K2 and K1. Outside the walks inmap is 0, and the deleted K3 is found at
  // address 0.
  EXPECT_EQ(run.out,
            "((K2    , K3    , K4    , K4    , K3    , K2    , (" + k4 + ", 1276), (" + k5 + ", 1360), "
            "K1    , K2    , 2, K5    , K4    , K2    , K1    ), 0, 0, (K5    , changed    , 9, 9.500000))\r\n");
  // The deleted record keeps its size and nothing else.
  EXPECT_EQ(Data().substr(1192, 84), U16(84) + std::string(82, '\0'));
}

TEST_F(NewDatabase, SearchesOverEqualKeysAndTheNextKeyOfAType) {
  // All five records have type AB, three of them with the same key. ZZ is the highest key of the
  // type, so succ from it has nowhere to go.
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"EQ\", \"a\")) in let b = putr (dds, (\"EQ\", \"b\")) in let c = putr (dds, (\"EQ\", \"c\")) in "
      "let f = putr (dds, (\"F1\", \"f\")) in let x = putr (dds, (\"ZZ\", \"other type\")) in "
      "let k = (first (\"AB\", \"EQ\")) 0 and p = a in valof ("
      "(\"first find\", (first (\"AB\", \"EQ\")) 1 = a, (find (\"AB\", \"EQ\")) 1 = c, (first (\"AB\", \"none\")) 1);"
      "like (k, p); (\"like\", p = b);"
      "p := c; like (k, p); (\"like last\", p);"
      "p := 99; like (k, p); (\"like unknown\", p);"
      "p := c; succ (k, p); (\"succ\", p = f, k);"
      "p := x; k := (first (\"AB\", \"ZZ\")) 0; succ (k, p); res (\"succ past the type\", p))"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Like moves from a to b, and answers 0 after the last equal key or from 99, which is the
  // address of no entry. Succ leaves the equal keys for F1 and puts the key it found in k as well
  // as the address in p.
  EXPECT_EQ(run.out,
            "(first find, 1, 1, 0)(like, 1)(like last, 0)(like unknown, 0)"
            "(succ, 1, HJ01ABF1" + Blanks(48) + ")(succ past the type, 0)\r\n");
}

// The searches step by step, for an entity above a blank (the walk ends at the entry after
// the one found) and for the blank entity (the walk runs on to the end of its range). Each
// step is a statement and the (key, address) it gives: first and find return theirs, like
// and succ store theirs into the tuple they were given, which the statement then shows. A
// tuple shares its elements with the variables it was made of, so steps take a copy of k.
TEST_F(NewDatabase, SearchesStepThroughEqualKeysAndAKeyType) {
  for (const std::string entity : {"HJ01", "    "}) {
    SCOPED_TRACE("entity '" + entity + "'");
    // Each run appends its six records of 84 bytes after the previous run's.
    const uint32_t first = static_cast<uint32_t>(Data().size());
    // The address of the run's record counted from 0: in the first run at(2) is 1024 + 168 = 1192.
    auto at = [&](int record) { return std::to_string(first + 84 * record); };
    auto key = [&](const std::string& type, const std::string& text) {
      // Entity 4, type 2 and text 50 make the 56 characters of a whole key.
      return entity + type + text + Blanks(50 - text.size());
    };
    auto stored = [&](const std::string& type, const std::string& text, const std::string& address) {
      return "(" + key(type, text) + ", " + address + ")";
    };
    // One statement of the script and the text it should print; shows is empty for a statement
    // that prints nothing.
    struct Step {
      std::string statement;
      std::string shows;
    };
    // Records 0 to 2 have key K, 3 has L, 4 has M, and 5 has A under type XY. The order of the
    // steps matters: each "onward s" goes on from what the one before stored in s, and the extra
    // index entry is added last so that it cannot disturb the earlier searches.
    const Step steps[] = {
        {"first (\"AB\", \"K\")", stored("AB", "K", at(0))},
        {"find (\"AB\", \"K\")", stored("AB", "K", at(2))},
        {"first (\"AB\", \"none\")", stored("AB", "none", "0")},
        {"alike (first (\"AB\", \"K\"))", stored("AB", "K", at(1))},
        {"alike (k . \"\", " + at(1) + ")", stored("AB", "K", at(2))},
        {"alike (k . \"\", " + at(2) + ")", stored("AB", "K", "0")},
        {"alike (k . \"\", 99)", stored("AB", "K", "0")},
        // succ from the first K through the key type to its end; the key of the last entry
        // found stays when nothing follows, and address 0 starts again at the key itself.
        {"onward s", stored("AB", "K", at(1))},
        {"onward s", stored("AB", "K", at(2))},
        {"onward s", stored("AB", "L", at(3))},
        {"onward s", stored("AB", "M", at(4))},
        {"onward s", stored("AB", "M", "0")},
        {"onward s", stored("AB", "M", at(4))},
        {"onward (k . \"\", " + at(2) + ")", stored("AB", "L", at(3))},
        {"onward ((first (\"AB\", \"M\")) 0, " + at(4) + ")", stored("AB", "M", "0")},
        {"onward (k . \"\", 99)", stored("AB", "M", "0")},
        {"onward ((first (\"XY\", \"A\")) 0, " + at(5) + ")", stored("XY", "A", "0")},
        // A second index entry for the first K's address: first still finds that address.
        {"addbtree (k . \"\", " + at(0) + ")", ""},
        {"first (\"AB\", \"K\")", stored("AB", "K", at(0))},
    };
    // The puts must stay in this order, as at() counts records by it. Variable k holds the key of
    // the first K and s the pair that the onward steps move along.
    std::string script =
        "let dds = (\"AB\", (\"code\", 1, 6), (\"name\", 2, 11), (\"qty\", 3, 4), (\"amount\", 6, 8)) "
        "and other = (\"XY\", (\"code\", 1, 6), (\"name\", 2, 11), (\"qty\", 3, 4), (\"amount\", 6, 8)) "
        "and onward = fn x . valof (succ x; res x) and alike = fn x . valof (like x; res x) in "
        "let o = opentarvo () in valof (setentity \"" + entity + "\"; "
        "put (dds, (\"K\", \"a1\")); put (dds, (\"K\", \"a2\")); put (dds, (\"K\", \"a3\")); "
        "put (dds, (\"L\", \"l\")); put (dds, (\"M\", \"m\")); put (other, (\"A\", \"x\")); "
        "res (let k = (first (\"AB\", \"K\")) 0 . \"\" and s = first (\"AB\", \"K\") in valof (";
    std::string shown;
    // Script and expected text grow together, so a new step needs no change elsewhere.
    for (const Step& step : steps) {
      script += step.statement + "; ";
      shown += step.shows;
    }
    // The closing res prints the empty pair of brackets expected at the end.
    ZovRun run = Run(script + "res ())))");
    ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
    EXPECT_EQ(run.out, shown + "()\r\n");
  }
}

TEST_F(NewDatabase, NextRowStepsToTheNextRecordAndStopsAtTheEnd) {
  // A blank entity steps to every next record.
  ZovRun run = Run(kAb +
      "let o = opentarvo () in let a = putr (dds, (\"R1\", \"one\")) in let b = putr (dds, (\"R2\", \"two\")) in "
      "let p = a in (nextrow (dds, p), p = b, nextrow (dds, p), p)");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // The first nextrow moves p from R1 to R2. The second finds nothing, gives an empty tuple and
  // sets p to 0.
  EXPECT_EQ(run.out, "((R2    , two        , 0, 0.000000), 1, (), 0)\r\n");
}

TEST_F(NewDatabase, NextRowOfAnEntityStepsToItsLedgerRows) {
  // Records of type AB and type 04 alternate, and the walk starts at an AB record. With entity
  // HJ01 set, nextrow has to skip X2 between the two ledger rows.
  ZovRun run = Run(kAb + Opened(
      "let ledger = (\"04\", (\"code\", 1, 6), (\"name\", 2, 11)) in let a = putr (dds, (\"X1\", \"other\")) in "
      "let l1 = putr (ledger, (\"L1\", \"first\")) in let x = putr (dds, (\"X2\", \"other\")) in "
      "let l2 = putr (ledger, (\"L2\", \"second\")) in let p = a in "
      "res (nextrow (ledger, p), p = l1, nextrow (ledger, p), p = l2, nextrow (ledger, p), p)"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Both comparisons give 1, which shows that p holds the address of the row just returned; the
  // last call leaves it at 0.
  EXPECT_EQ(run.out, "((L1    , first      ), 1, (L2    , second     ), 1, (), 0)\r\n");
}

TEST_F(NewDatabase, SuccAddressSkipsOtherTypesAndDeletedRecords) {
  // Before the deletion, the step from S1 reaches S2 with or without the type; an absent type and
  // the last record both give 0. After it, the same step reaches S3.
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"S1\", \"a\")) in let b = putr (dds, (\"S2\", \"b\")) in let c = putr (dds, (\"S3\", \"c\")) in "
      "valof ((succaddress a = b, succaddress (a, \"AB\") = b, succaddress (a, \"XY\"), succaddress c);"
      "deleteaddress b;"
      "res (succaddress a = c, (first (\"AB\", \"S2\")) 1, length (readbad 5), length (readbad b)))"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // S2 is gone from the index, yet readbad still returns the 84 bytes at its address.
  EXPECT_EQ(run.out, "(1, 1, 0, 0)(1, 0, 1024, 84)\r\n");
  // The deleted record keeps its size, with checksum and content zero, so S3 still starts 84 bytes
  // further on.
  EXPECT_EQ(Data().substr(1108, 84), U16(84) + std::string(82, '\0'));
  EXPECT_EQ(Check().substr(0, 14), "ok: 2 records,");
}

TEST_F(NewDatabase, TwoProcessesPuttingAtOnceShareTheEndPointer) {
  const std::string body = "for i = 1 to 1000 in put (dds, (\"P\" . hex i, \"name\", i))";
  // Opened first sets HJ01; the body then replaces it, so each process writes keys under an entity
  // of its own and their keys cannot be equal.
  const std::string first = sandbox_.WriteScript("first.zov", kAb + Opened("setentity \"AAAA\"; " + body + "; res 0"));
  const std::string second = sandbox_.WriteScript("second.zov", kAb + Opened("setentity \"BBBB\"; " + body + "; res 0"));
  ZovRun runs[2];
  // Run returns when its program has ended, so one of the two needs a thread for them to overlap.
  // Each side writes its own element of runs, and join comes before either is read.
  std::thread other([&] { runs[1] = sandbox_.Run({second}); });
  runs[0] = sandbox_.Run({first});
  other.join();
  for (const ZovRun& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // 2000 records of 84 bytes and nothing else: an overwritten record would make the file shorter
  // and a gap would make it longer.
  EXPECT_EQ(Data().size(), 1024u + 2000 * 84);
  EXPECT_EQ(Check().substr(0, 17), "ok: 2000 records,");
}

// How many kills a crash test makes: the number in the environment variable when it is
// set (the full runs of bench/crash), else a few, to keep the suite fast.
int KillCount(const char* variable, int fewKills) {
  const char* text = getenv(variable);
  // Text that is not a number counts as 0, which means no kills.
  return text != nullptr ? std::atoi(text) : fewKills;
}

// zov killed by SIGKILL at random moments of a loop of puts, again and again on one
// database: after every kill the checker passes on the files exactly as the kill left them.
TEST_F(NewDatabase, PutLoopsKilledAtRandomMomentsLeaveASoundDatabase) {
  // The loop is far too long to finish before the kill.
  const std::string script =
      sandbox_.WriteScript("puts.zov", kAb + Opened("for i = 1 to 100000000 in put (dds, (hex i, \"n\", i, 1.5))"));
  const std::string zov = std::string(getenv("TARVO_BIN")) + "/zov";
  // Keeps the program's own data inside the sandbox. The string must outlive the environment list,
  // which stores a pointer into it.
  const std::string dataHome = "XDG_DATA_HOME=" + sandbox_.folder() + "/data";
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  environment.push_back(const_cast<char*>(dataHome.c_str()));
  // The spawn call finds the end of the list by this null.
  environment.push_back(nullptr);
  // Printed when a check fails, so that the same delays can be drawn again.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  const int kills = KillCount("TARVO_ZOV_KILLS", 6);
  // The counter hides the system call of the same name, which is why the call below is written
  // ::kill. The database is not made anew between rounds, so each run goes on from what the
  // previous kill left.
  for (int kill = 1; kill <= kills; ++kill) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program starts in the sandbox folder, where the database lies.
    posix_spawn_file_actions_addchdir_np(&actions, sandbox_.folder().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(zov.c_str()), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = -1;
    // Spawned directly because the test needs the process id for the kill. The call returns an
    // error number on failure, not -1.
    ASSERT_EQ(posix_spawn(&pid, zov.c_str(), &actions, nullptr, argv, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The kill comes at a random moment after the loop has begun to put: zov's start may be
    // slow on a loaded machine.
    const std::string data = sandbox_.folder() + "/data.acc";
    const uintmax_t before = std::filesystem::file_size(data);
    // Ends the wait if the program never puts anything; otherwise the growth of the file ends it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::file_size(data) == before && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A delay of 0 to 399 milliseconds, so that kills land in different phases of a put.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    ::kill(pid, SIGKILL);
    int status = 0;
    // The checker may start only when the process is gone, or it could read files that are still
    // changing.
    waitpid(pid, &status, 0);
    const std::string check = Check();
    // The count differs from run to run, so only the verdict is compared.
    ASSERT_EQ(check.substr(0, 4), "ok: ") << "kill " << kill << " of " << kills << ", seed " << seed << "\n" << check;
  }
  // Skips "ok: " and reads the count. Without this the test would pass even if every kill came
  // before the first put.
  EXPECT_GT(std::atol(Check().c_str() + 4), 0) << "the loops never put a record";
}

TEST_F(NewDatabase, NewRecordIsUnindexedUntilAddBtree) {
  ZovRun run = Run(kAb + Opened(
      "let r = newrecord (dds, (\"N1\", \"new\", 1, 1.0)) in valof ("
      "(r, (first (\"AB\", \"N1\")) 1);"
      "addbtree (r 0, r 1);"
      "res (first (\"AB\", \"N1\")) 1)"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // The record exists at 1024 while first still answers 0; after addbtree with the returned key
  // and address, first finds it.
  EXPECT_EQ(run.out, "((HJ01ABN1" + Blanks(48) + ", 1024), 0)1024\r\n");
  EXPECT_EQ(Check().substr(0, 14), "ok: 1 records,");
}

TEST_F(NewDatabase, RawBytesEndPointerAndDataFile) {
  // Each step uses the state the last one left: a copy of the record is appended through
  // writebytes, its bytes are read by file offset, then the end pointer is moved before a final
  // put.
  ZovRun run = Run(kAb + Opened(
      "let a = putr (dds, (\"W1\", \"raw\", 1, 1.0)) and z = datasize () - datasize () in valof ("
      "(length (readbytes 0), length (readbytes a), is_a34 ());"
      "writebytes (readbytes a, 0);"
      "((find (\"AB\", \"W1\")) 1, datasize ());"
      "(b2s (readdata (z + 1032, 4)), length (readdata (z + 5000, 3)));"
      "dbasepointer 4096;"
      "res putr (dds, (\"W2\", \"after\")))"));
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Address 0 reads the first 1024 bytes of the file. The copy lands at 1108, where find now
  // leads, and the file ends at 1192. Offset 1032 is byte 8 of the first record, just behind the
  // entity, hence ABW1. The last put starts at 4096, the new end pointer.
  EXPECT_EQ(run.out, "(1024, 84, 0)(1108, 1192)(ABW1, 3)4096\r\n");
}

TEST_F(NewDatabase, EntityIsPaddedWithBlanks) {
  ZovRun run = Run(
      "let o = opentarvo () in let before = getentity 0 in valof (setentity \"X\"; res (before . \"|\", getentity () . \"|\"))");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // A new session starts with four blanks; the bars make the padding visible.
  EXPECT_EQ(run.out, "(    |, X   |)\r\n");
}

class NewA34Database : public NewDatabase {
 protected:
  // Set in the constructor because SetUp creates the database right after it.
  NewA34Database() { variant_ = dbfiles::Variant::A34; }
};

TEST_F(NewA34Database, AddressesCountFourByteUnits) {
  ZovRun run = Run(
      "let dds = (\"AB\", (\"code\", 1, 6), (\"odd\", 2, 1)) in let o = opentarvo () in "
      "let a = putr (dds, (\"A\", \"x\")) in let b = putr (dds, (\"B\", \"y\")) in (o, is_a34 (), a, b, row (dds, b))");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // 256 units of 4 bytes are the usual 1024. The record is 61 bytes long but takes 64, so the next
  // one starts at 1088, which is unit 272.
  EXPECT_EQ(run.out, "(, 1, 256, 272, (B     , y))\r\n");
}

TEST(DatabaseBuiltins, OpeningWithoutADatabaseReportsAndLaterReadsStop) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText(
      "let o = opentarvo () in valof (o; row ((\"AB\", (\"code\", 1, 6)), 1024))");
  EXPECT_NE(run.exitCode, 0);
  // The failed opening is an ordinary value that the script prints before it goes on.
  EXPECT_EQ(run.out.substr(0, 23), "data.a34 file not found");
  // The row that follows is what ends the script.
  EXPECT_NE(run.err.find("Read called with tarvo database not opened"), std::string::npos) << run.err;
}

// The sample company: debtor names read through the index, and a damaged record.
class SampleCompany : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fills the folder with the generated company; if that fails, the test body does not run.
    ZovRun made = sandbox_.Run({sandbox_.folder()}, {}, BuiltProgram("makesample"));
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  }
  ZovSandbox sandbox_;
};

// Walks the debtors of type 09 and, with the key text of each, looks up the type 02 record to
// collect its name. The gap field covers the eight bytes between Terms, which ends at 64, and
// LastSale at 72.
const std::string kDebtorNames =
    "let debtor = (\"09\", (\"DebtorKey\", 1, 12), (\"Terms\", 3, 4), (\"gap\", 2, 8), (\"LastSale\", 4, 4), (\"Balance\", 6, 8)) "
    "and name = (\"02\", (\"NameKey\", 1, 12), (\"Name\", 2, 30)) and out = () in "
    "let o = opentarvo () in valof (setentity \"HJ01\"; "
    "map (\"09\", \"\", \"z\", (fn x . let d = row (debtor, x 1) in "
    "out := out au (row (name, (first (\"02\", d 0)) 1)) 1)); res out)";

TEST_F(SampleCompany, DebtorNamesInKeyOrder) {
  ZovRun run = sandbox_.RunText(kDebtorNames);
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // The order is that of the keys, not of the names: Curlew comes before Cliffside.
  const char* names[] = {"Bayside Builders", "Cedar Point Cafe", "Coastal Joinery Repairs", "Curlew Bay Motel",
                         "Cliffside Bakery", "Cove Kitchens", "Dunmore Homes", "Ellis & Daughters",
                         "Fairlight Renovations", "Grange Property Group", "Hartley Architects",
                         "Ironbark Constructions", "Jetty Cafe", "Kestrel School", "Lantern Hotel",
                         "Mariner Apartments"};
  std::string expected = "(";
  // A name fills its 30-character field, so the trailing blanks are printed too.
  for (const char* n : names) expected += std::string(n) + Blanks(30 - std::string(n).size()) + ", ";
  // The last separator gives way to the closing bracket and the line end.
  expected.replace(expected.size() - 2, 2, ")\r\n");
  EXPECT_EQ(run.out, expected);
}

TEST_F(SampleCompany, ADamagedRecordStopsTheReadWithItsAddressAndKey) {
  // Opened directly by the test, just to learn where the record lies; it is closed again before
  // the file is changed.
  Database db;
  ASSERT_EQ(OpenDatabase(db, sandbox_.folder()), "");
  std::memcpy(db.entity, "HJ01", 4);
  // 56 key bytes and a closing NUL.
  uint8_t key[57];
  MakeKey(db, key, "02", "COVE");
  const uint32_t address = FirstEqual(db, key);
  CloseDatabase(db);
  ASSERT_NE(address, 0u);
  const std::string path = sandbox_.folder() + "/data.acc";
  std::string data = ReadFile(path);
  // Offset 65 is in the body, so the key stays intact for the message. Flipping one bit changes
  // the byte sum by 32, which the stored checksum no longer matches.
  data[address + 65] ^= 0x20;
  // The unnamed stream closes at the end of this statement, so the complete file is there before
  // the next run.
  std::ofstream(path, std::ios::binary) << data;

  // COVE and 46 blanks make up the 50 characters of key text.
  const std::string message = "Bad record checksum at " + std::to_string(address) + ", record type HJ0102COVE" + Blanks(46) + ".";
  ZovRun run = sandbox_.RunText(kDebtorNames);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  // Readbytes hands the message back as a value where row ends the script, and readbad returns the
  // bytes in spite of the checksum.
  ZovRun soft = sandbox_.RunText("let o = opentarvo () in (readbytes " + std::to_string(address) + ", length (readbad " +
                                 std::to_string(address) + "))");
  EXPECT_EQ(soft.exitCode, 0) << soft.err << sandbox_.ErrorLog();
  EXPECT_EQ(soft.out, "(" + message + ", 482)\r\n");
}

TEST(DatabaseBuiltins, BadCallsEndTheScript) {
  struct Case {
    std::string script;
    const char* message;  // after "<script> line 1, "
  };
  const std::string dds = "(\"AB\", (\"code\", 1, 6), (\"qty\", 3, 4))";
  // ("AB") in brackets is just a string, so a tuple of one element is written as () au "AB". None
  // of the scripts opens a database, which shows that the arguments are checked before the
  // database is used.
  const Case cases[] = {
      {"setentity 5", "setentity requires string"},
      {"row 5", "row requires tuple of order 2"},
      {"row (1, 2)", "Row requires tuple of form (tuple_rv, ref_rv)"},
      {"nextrow ((\"AB\"), 2)", "Row requires tuple of form (tuple_rv, ref_rv)"},
      {"row (() au \"AB\", 2)", "DDS order < 2"},
      {"row ((1, 2), 2)", "DDS type not a string"},
      {"row (" + dds + ", 0)", "row given address zero"},
      {"succaddress \"x\"", "succrow requires (ref, string) or ref"},
      {"put (" + dds + ")", "put/putback requires tuple of order 2/3"},
      {"putback (" + dds + ", (\"a\", 1))", "put/putback requires tuple of order 2/3"},
      {"put (" + dds + ", 1)", "put/putback requires tuple of form (tuple_rv, tuple_rv)"},
      {"put (() au \"AB\", ())", "DDS order < 2"},
      {"putback (" + dds + ", (\"a\", 1), \"x\")", "put/putback requires ref as 3rd arg"},
      {"put ((\"AB\", (\"code\", 1)), ())", "Line of DDS not a 3-tuple"},
      {"put ((\"AB\", (\"code\", \"1\", 6)), ())", "DDS line 2nd item must be ref"},
      {"put ((\"AB\", (\"code\", 1, \"6\")), ())", "DDS line 3rd item must be ref"},
      {"put ((\"AB\", (7, 1, 6)), ())", "DDS line 1st item, must be string"},
      {"put ((\"AB\", (\"code\", 7, 6)), ())", "Undefined DDS field type"},
      {"put ((\"AB\", (\"code\", 2, 9000)), ())", "DDS field code does not fit in a record of 8192 bytes"},
      {"put (" + dds + ", (1, 1))", "Put code - non string"},
      {"put (" + dds + ", (\"a\", \"1\"))", "Put qty - non ref"},
      {"newrecord 1", "newrecord requires tuple of order 2"},
      {"newrecord (1, 2)", "newrecord requires tuple of form (tuple, tuple)"},
      {"newrecord (() au \"AB\", ())", "newrecord DDS order < 2"},
      {"addbtree (\"k\")", "addbtree requires tuple of order 2"},
      {"addbtree (1, 2)", "addbtree requires tuple of form (string, ref)"},
      {"readbytes \"x\"", "readbytes requires ref arg"},
      {"readbad \"x\"", "readbad requires ref arg"},
      {"writebytes 1", "writebytes requires tuple of order 2"},
      {"writebytes (\"ab\", 1)", "writebytes requires (BYTE, REF)"},
      {"writebytes (byte 59, 0)", "writebytes record length 59 is outside 60 .. 8192"},
      {"first \"x\"", "first requires tuple of order 2"},
      {"find (\"AB\", 1)", "find requires tuple of form (string_rv, string_rv)"},
      {"succ (\"k\", \"a\")", "succ requires tuple of form (string_rv, ref_rv)"},
      {"like (\"k\")", "like requires tuple of order 2"},
      {"map (\"AB\", \"a\", \"b\")", "map requires tuple of order 4"},
      {"mapb (\"AB\", \"a\", \"b\", 1)", "mapb requires tuple of form (string_rv, string_rv, string_rv, lambda_rv)"},
      {"scan (\"a\", \"b\")", "scan requires tuple of order 3"},
      {"scanb (\"a\", 1, (fn x . x))", "scanb requires tuple of form (string_rv, string_rv, lambda_rv)"},
      {"dbasepointer \"x\"", "Invalid type for dbasepointer, string    "},
      {"readdata (1, 1)", "Invalid type for readdata, integer    as 1st operand"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

TEST_F(NewDatabase, PutInsideAWalkIsRefused) {
  const std::string path = sandbox_.WriteScript(
      "script.zov", kAb + Opened("put (dds, (\"M1\", \"m\")); map (\"AB\", \"\", \"z\", (fn x . put (dds, (\"M2\", \"m\")))); res 0"));
  ZovRun run = sandbox_.Run({path});
  EXPECT_EQ(run.exitCode, 1);
  // The message names the script file and the line, so the refusal is traced to the put inside the
  // callback.
  EXPECT_NE(sandbox_.ErrorLog().find(path + " line 1, put can not be called in map"), std::string::npos) << sandbox_.ErrorLog();
}

}  // namespace
