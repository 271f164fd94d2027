// Shared memory builtins in scripts run by the zov program: a block made by one script is
// read and written by others through its name, stores refuse every byte outside the data,
// and a closed value reads as empty.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <memory>
#include <string>

#include "platform/desktop/shared_memory.h"
#include "platform/threads/waitable.h"
#include "zov/main/tests/run_zov.h"

namespace {

// Each test writes a short script, lets the zov program run it in a ZovSandbox, and compares what
// the script prints or the error it ends with. The first test keeps one script alive in a second
// thread, so that the test and two later scripts can share its block by name; a byte stored in the
// block tells the first script to finish. The second test checks stored values in one script, and
// the third steps over each limit in turn.
TEST(SharedMemoryRun, ABlockIsReadAndWrittenByNameFromOtherProcesses) {
  ZovSandbox sandbox;
  const ZovRun missing = sandbox.RunText("sharedexisting (\"nosuch\", 100)");
  EXPECT_EQ(missing.out, "Memory map not found\r\n") << missing.err << sandbox.ErrorLog();
  EXPECT_FALSE(DesktopHolds("shm.nosuch")) << "a failed open leaves nothing behind";

  // A holds its 16-byte block until the test writes a 1 into its first byte.
  auto holder = std::async(std::launch::async, [&] {
    return sandbox.RunText(
        "let m = sharedmemory (\"blk\", 16) in\n"
        "let w = sharedb (m, 8, hex2b \"0102030405060708\") in\n"
        "let n = 0 in\n"
        "valof (while m 0 = 0 do n := n + 1; res \"released\")");
  });
  std::unique_ptr<platform::SharedMemory> block;
  // Polls up to 3000 times at 10 ms, about 30 seconds, as the block appears only once A has
  // started. Byte 15 is the last of the eight that A copies to offset 8, so seeing its 8 means
  // that B will not read a half-written block. The test on block comes first because data() needs
  // an opened block.
  for (int tries = 0; tries < 3000 && !(block && block->data()[15] == 8); ++tries) {
    if (!block) block = platform::SharedMemory::Open("blk");
    platform::Sleep(10);
  }
  ASSERT_TRUE(block);
  // B sees all of the block, whole pages, and writes far past A's 16 bytes; C reads it.
  const ZovRun b = sandbox.RunText(
      "let b = sharedexisting (\"blk\", 16) in\n"
      "let d = sharedd (b, 4000, 123456789) in\n"
      "(dword (b, 8), dword (b, 12), length b)");
  // The bytes 01 02 03 04 at offset 8 read as the little-endian 0x04030201, which is 67305985, and
  // 05 to 08 give 134678021. The length is the 4096 bytes of the page, not the 16 asked for, which
  // is why B may store at offset 4000.
  EXPECT_EQ(b.out, "(67305985, 134678021, 4096)\r\n") << b.err << sandbox.ErrorLog();
  const ZovRun c = sandbox.RunText("dword (sharedexisting (\"blk\", 4), 4000)");
  EXPECT_EQ(c.out, "123456789\r\n") << c.err << sandbox.ErrorLog();

  // A loops while its byte 0 is zero, so this store is what lets it end; holder.get() would wait
  // for good without it.
  block->data()[0] = 1;
  // The test's own view counts as a holder, so it has to go before the check that the name has
  // vanished.
  block.reset();
  const ZovRun a = holder.get();
  EXPECT_EQ(a.out, "released\r\n") << a.err << sandbox.ErrorLog();
  EXPECT_FALSE(DesktopHolds("shm.blk")) << "the block goes with its last holder";
}

TEST(SharedMemoryRun, StoresReadsAndCloseOfABlock) {
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText(
      "let m = sharedmemory (\"values\", 16) in\n"
      "let fresh = shared2string m in\n"
      "let a = sharedb (m, 8, hex2b \"4142434445464748\") in\n"
      "let b = sharedd (m, 0, 1684234849) in\n"
      "let text = shared2string m in\n"
      "let n = sharedn (m, 0, 1.5) in\n"
      "let high = dword (m, 4) in\n"
      // A 16-byte view of a block whose bytes run on: the text stops at the view's end.
      "let full = sharedmemory (\"full\", 32) in\n"
      "let f = sharedb (full, 0, s2b \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\") in\n"
      "let view = sharedmemory (\"full\", 16) in\n"
      "let bytes = byte 8 in\n"
      "let x = assignb (bytes, 0, 258) in\n"
      "let y = assignw (bytes, 1, 65537) in\n"
      "let z = assignd (bytes, 4, -1) in\n"
      "let c = close m in\n"
      "let again = close m in\n"
      "let saved = save (\"closed.bin\", m) in\n"
      "(length fresh, text, high, shared2string view, length view, dword (bytes, 0), dword (bytes, 4),\n"
      " length m, length (shared2string m), length saved, sharepath \"x\")");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // 1684234849 is 0x64636261, stored as "abcd"; the text ends at the zero in byte 4 and stays
  // "abcd" after sharedn overwrites the block. 1.5 is the double 0x3FF8000000000000, whose upper
  // half is 1073217536. assignb keeps the low byte of 258, a 2, and assignw the low word of 65537,
  // a 1, so the first dword is 0x0102, again 258.
  EXPECT_EQ(run.out, "(0, abcd, 1073217536, ABCDEFGHIJKLMNOP, 16, 258, -1, 0, 0, 0, ERROR_NOT_SUPPORTED)\r\n");
  struct stat st;
  ASSERT_EQ(stat((sandbox.folder() + "/closed.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "a closed block saves as no bytes";
}

// The offset cases sit at the edge of the data and count the width of the value: a dword at 14
// would end at 18 of 16, a double at 9 at 17, a word at 3 at 5 of 4. The 8192-byte request fails
// because the existing block of that name has a single page.
TEST(SharedMemoryRun, WhatEndsTheRun) {
  const std::string block = "let m = sharedmemory (\"e\", 16) in ";
  const struct {
    std::string script;
    const char* message;
  } cases[] = {
      {block + "sharedb (m, 10, byte 8)", "sharedb - copy data too large for shared memory"},
      {block + "sharedb (m, -4, byte 2)", "sharedb - offset outside the data"},
      {block + "sharedd (m, 14, 1)", "sharedd - offset outside the data"},
      {block + "sharedd (m, -1, 1)", "sharedd - offset outside the data"},
      {block + "sharedn (m, 9, 1.5)", "sharedn - offset outside the data"},
      {"assignb (byte 4, 4, 1)", "assignb - offset outside the data"},
      {"assignw (byte 4, 3, 1)", "assignw - offset outside the data"},
      {"assignd (byte 4, 1, 1)", "assignd - offset outside the data"},
      {"assignd (byte 4, -1, 1)", "assignd - offset outside the data"},
      {block + "let c = close m in m 0", "byte of length 0 applied to 0"},
      {block + "let c = close m in dword (m, 0)", "dword bounds exceeded"},
      {"sharedmemory (\"e\", 0)", "sharedmemory CreateFileMapping error ERROR_INVALID_PARAMETER"},
      {block + "sharedmemory (\"e\", 8192)", "sharedmemory MapViewOfFileEx error ERROR_ACCESS_DENIED"},
      {"passdata \"x\"", "passdata requires tuple of order 2"},
      {"passdata (\"x\", 1)", "passdata requires tuple of form (string_rv, byte_rv|string_rv)"},
  };
  for (const auto& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
