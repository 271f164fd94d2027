// Both sides of the SharedRelayBlock handshake. The word is read with acquire and written
// with release ordering, so the bytes written before a change of the word are seen by the
// side that sees the change.
#include "common/relay/relayblock.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the handshake word is stored little-endian");
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free, "the handshake word is shared between processes");

std::atomic_ref<uint32_t> HandshakeWord(platform::SharedMemory& block) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data()));
}

// The most data the block holds after its word.
uint32_t Capacity(const platform::SharedMemory& block) {
  return block.size() > kRelayDataOffset ? block.size() - kRelayDataOffset : 0;
}

}  // namespace

std::unique_ptr<platform::SharedMemory> CreateRelayBlock(const std::string& name, uint32_t size) {
  bool existed = false;
  std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Create(name, size, &existed);
  if (block && existed) {
    block.reset();
    platform::SetLastError(platform::kErrorAlreadyExists);
  }
  return block;
}

RelayEnd RelayChildOutput(platform::SharedMemory& block, platform::Process& child, const RelayDelivery& deliver,
                          std::chrono::steady_clock::time_point deadline) {
  std::atomic_ref<uint32_t> word = HandshakeWord(block);
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return RelayEnd::kTimedOut;
    const uint32_t length = word.load(std::memory_order_acquire);
    if (length == kRelayTaken) {
      // The wait on the child is the poll's pause, and ends it as soon as the child ends.
      const auto pause = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(kRelayPollMs));
      if (child.Wait(static_cast<int32_t>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()))) {
        return RelayEnd::kChildEnded;
      }
      continue;
    }
    if (length == kRelayStop) return RelayEnd::kStopped;
    if (length > Capacity(block) || !deliver(block.data() + kRelayDataOffset, length)) {
      word.store(kRelayStop, std::memory_order_release);
      return RelayEnd::kStopped;
    }
    word.store(kRelayTaken, std::memory_order_release);
  }
}

RelayPublish PublishRelayPiece(platform::SharedMemory& block, const uint8_t* bytes, uint32_t length) {
  std::atomic_ref<uint32_t> word = HandshakeWord(block);
  if (word.load(std::memory_order_acquire) == kRelayStop) return RelayPublish::kStop;
  if (length > Capacity(block)) return RelayPublish::kTooLong;
  if (length == 0) return RelayPublish::kTaken;
  std::memcpy(block.data() + kRelayDataOffset, bytes, length);
  word.store(length, std::memory_order_release);
  for (;;) {
    platform::Sleep(kRelayPollMs);
    const uint32_t now = word.load(std::memory_order_acquire);
    if (now == kRelayTaken) return RelayPublish::kTaken;
    // A parent that died without a word would leave its child waiting for ever.
    if (now == kRelayStop || !block.HeldByOthers()) return RelayPublish::kStop;
  }
}
