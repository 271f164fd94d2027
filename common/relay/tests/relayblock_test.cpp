// The relay handshake between a parent (this test) and a child process (relay_child): the
// pieces arrive whole and in order, a failed delivery stops the child at its next piece, and
// neither side goes past the block whatever the other writes into the word.
#include "common/relay/relayblock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/relay/tests/piece_bytes.h"
#include "platform/base/lasterror.h"
#include "platform/processes/commandline.h"
#include "platform/testing/test_process.h"
#include "platform/threads/waitable.h"

namespace {

// Runs the parent side of the relay in the test process against real relay_child processes, which
// are told by their arguments what to publish. Most tests create a block, start a child on its
// name, relay until an end is reported, then check that result together with the handshake word
// and the child's exit code. Each test uses its own block name, since a name still held cannot be
// created again. The block must exist before the child starts, because the child only opens it.
constexpr uint32_t kBlockSize = 65536;

// The program's path goes first, as the child reads its block name from argv[1] and its mode from
// argv[2].
std::unique_ptr<platform::Process> StartChild(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{platform::testing::TestProgram("relay_child")};
  words.insert(words.end(), arguments.begin(), arguments.end());
  platform::ProcessStart start;
  start.command_line = platform::JoinCommandLine(words);
  return platform::Process::Start(start);
}

uint32_t Word(const platform::SharedMemory& block) {
  uint32_t word;
  std::memcpy(&word, block.data(), sizeof word);
  return word;
}

TEST(RelayBlock, PiecesArriveWholeAndInOrderUntilTheChildEnds) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-order", kBlockSize);
  ASSERT_TRUE(block);
  // Pieces of 10 and 20 bytes, one that fills the block, and one of no bytes, which is
  // never handed on.
  auto child = StartChild({"relay-order", "pieces", "10", "20", std::to_string(kBlockSize - 4), "0", "5"});
  ASSERT_TRUE(child);
  std::vector<std::vector<uint8_t>> delivered;
  const RelayEnd end = RelayChildOutput(*block, *child, [&](const uint8_t* bytes, uint32_t length) {
    // The bytes lie in the shared block, which the child may overwrite once the relay sets the
    // word back to 0, so they are copied before returning.
    delivered.emplace_back(bytes, bytes + length);
    return true;
  });
  EXPECT_EQ(end, RelayEnd::kChildEnded);
  EXPECT_EQ(child->ExitCode(), 0u);
  // The child numbers its pieces by argument position, and the empty one uses up number 3; the 5
  // bytes that follow are therefore piece 4.
  const std::vector<std::vector<uint8_t>> expected{PieceBytes(0, 10), PieceBytes(1, 20),
                                                   PieceBytes(2, kBlockSize - 4), PieceBytes(4, 5)};
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(Word(*block), kRelayTaken);
}

TEST(RelayBlock, AFailedDeliveryStopsTheChildAtItsNextPiece) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-stop", kBlockSize);
  ASSERT_TRUE(block);
  auto child = StartChild({"relay-stop", "pieces", "10", "20", "30"});
  ASSERT_TRUE(child);
  int deliveries = 0;
  // Accepts the first piece and refuses the second, so the 30-byte piece is never published.
  const RelayEnd end = RelayChildOutput(*block, *child, [&](const uint8_t*, uint32_t) { return ++deliveries == 1; });
  EXPECT_EQ(end, RelayEnd::kStopped);
  EXPECT_EQ(Word(*block), kRelayStop);
  // The relay returns as soon as it has written stop; the child notices only at its next poll, up
  // to about 20 ms later. It then exits with 10 + 1, the index of the refused piece.
  ASSERT_TRUE(child->Wait(10000));
  EXPECT_EQ(child->ExitCode(), 11u) << "the child stops while it waits on its second piece";
  EXPECT_EQ(deliveries, 2);
}

TEST(RelayBlock, AChildWaitingOnAParentThatIsGoneEnds) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-orphan", kBlockSize);
  ASSERT_TRUE(block);
  auto child = StartChild({"relay-orphan", "pieces", "10", "20"});
  ASSERT_TRUE(child);
  while (Word(*block) == kRelayTaken && !child->Wait(0)) platform::Sleep(1);
  // The loop above also ends when the child exits early; this check tells that case from a
  // published first piece of 10 bytes.
  ASSERT_EQ(Word(*block), 10u);
  // Gives up the parent's hold without writing to the word. The word stays at 10, so the child can
  // end only by finding that nobody else holds the block.
  block.reset();
  ASSERT_TRUE(child->Wait(10000));
  EXPECT_EQ(child->ExitCode(), 10u) << "the child ends while it waits on its first piece";
}

TEST(RelayBlock, ALengthTheBlockCannotHoldStopsTheRelayUndelivered) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-garbage", kBlockSize);
  ASSERT_TRUE(block);
  // The data area is 65536 - 4 = 65532 bytes, so the first length, 65533, is one too many; the
  // second has the top bit set and would be negative if taken as signed.
  for (uint32_t length : {kBlockSize - 3, 0x80000000u}) {
    auto child = StartChild({"relay-garbage", "word", std::to_string(length)});
    ASSERT_TRUE(child);
    bool delivered = false;
    const RelayEnd end = RelayChildOutput(*block, *child, [&](const uint8_t*, uint32_t) { return delivered = true; });
    EXPECT_EQ(end, RelayEnd::kStopped) << length;
    EXPECT_FALSE(delivered) << length;
    EXPECT_EQ(Word(*block), kRelayStop) << length;
    ASSERT_TRUE(child->Wait(10000));
    // Clears the stop left by this round. Otherwise the next relay could read it before the new
    // child writes its length, and pass without testing that length.
    std::memset(block->data(), 0, sizeof(uint32_t));
  }
}

TEST(RelayBlock, ADeadlineEndsTheRelayOfAChildThatPublishesNothing) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-deadline", kBlockSize);
  ASSERT_TRUE(block);
  // The child keeps the word at 0 and waits for it to change, which no parent does.
  auto child = StartChild({"relay-deadline", "word", "0"});
  ASSERT_TRUE(child);
  // Taken before the deadline is computed from it, so a relay that honours the deadline cannot
  // return in under 300 ms by this clock.
  const auto start = std::chrono::steady_clock::now();
  const RelayEnd end = RelayChildOutput(
      *block, *child, [](const uint8_t*, uint32_t) { return true; }, start + std::chrono::milliseconds(300));
  EXPECT_EQ(end, RelayEnd::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_FALSE(child->Wait(0)) << "the child is left to its parent";
  // In word mode the child watches only the word and not whether the parent is alive, so it would
  // not end by itself.
  EXPECT_TRUE(child->Kill());
  EXPECT_TRUE(child->Wait(10000));
}

// Calls the child side from the test process with no parent running. This does not hang, because
// each of these calls returns before the loop that waits for an answer.
TEST(RelayBlock, TheChildPublishesNothingOnStopOrWhenThePieceDoesNotFit) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock("relay-child", kBlockSize);
  ASSERT_TRUE(block);
  // The filler is not zero, so a stray copy into the zeroed block would show at offset 4.
  const std::vector<uint8_t> tooLong(kBlockSize - 3, 0xAB);
  EXPECT_EQ(PublishRelayPiece(*block, tooLong.data(), kBlockSize - 3), RelayPublish::kTooLong);
  EXPECT_EQ(PublishRelayPiece(*block, tooLong.data(), 0), RelayPublish::kTaken);
  EXPECT_EQ(Word(*block), kRelayTaken);
  EXPECT_EQ(block->data()[4], 0) << "nothing was written";
  const uint32_t stop = kRelayStop;
  std::memcpy(block->data(), &stop, sizeof stop);
  // Stop is looked at before the length, so even an empty piece, which is otherwise taken at once,
  // reports it.
  for (uint32_t length : {0u, 10u}) {
    EXPECT_EQ(PublishRelayPiece(*block, tooLong.data(), length), RelayPublish::kStop) << length;
    EXPECT_EQ(Word(*block), kRelayStop) << length;
    EXPECT_EQ(block->data()[4], 0) << length;
  }
}

TEST(RelayBlock, ANameAlreadyHeldGivesNoBlock) {
  std::unique_ptr<platform::SharedMemory> first = CreateRelayBlock("relay-twice", kBlockSize);
  ASSERT_TRUE(first);
  // The first block is still held here, so the second creation finds the name in use and drops
  // what it opened.
  EXPECT_FALSE(CreateRelayBlock("relay-twice", kBlockSize));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
}

}  // namespace
