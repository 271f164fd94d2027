// ProCon queues over the platform's semaphores. The wait order is always the counting
// semaphore first, then the ring lock; nobody holds the ring lock while waiting for anything.
#include "common/procon.h"

#include "common/configuration.h"
#include "common/failure.h"
#include "common/memory.h"

#include <algorithm>
#include <atomic>
#include <new>

// Moves bytes between threads through a ring bounded by two counting semaphores. A producer takes
// a free slot from prosem, stores its byte under pcmsem and signals consem; a consumer goes the
// other way and gives the slot back through prosem. The count field mirrors the fill, so that
// PeekP can look without waiting. The 32-bit calls are built on the single-byte ones.
ProCon* ClientDataQueue = nullptr;

namespace {

constexpr int32_t kRingSize = kLibraryConfiguration == LibraryConfiguration::kReport ? 1024 : 10240;

platform::Semaphore* MakeSemaphore(int32_t initial, int32_t maximum, const char* failure) {
  auto* semaphore = new platform::Semaphore(initial, maximum);
  if (!semaphore->IsValid()) FatalError(failure, LastErrorName());
  return semaphore;
}

// The count is read without locks by PeekP, so every access to it is atomic.
void AddToCount(ProCon* queue, int32_t delta) {
  std::atomic_ref<int32_t>(queue->count).fetch_add(delta, std::memory_order_relaxed);
}

}  // namespace

void SemWait(platform::Semaphore* semaphore) { platform::WaitFor(*semaphore, platform::kInfinite); }

int32_t SemSignal(platform::Semaphore* semaphore) {
  int32_t previous = 0;
  semaphore->Release(1, &previous);
  return previous;
}

ProCon* CreateProCon() {
  auto* queue = static_cast<ProCon*>(Allocate(static_cast<int32_t>(sizeof(ProCon)) + kRingSize));
  queue->prosem = MakeSemaphore(kRingSize, kRingSize, "CreateProCon CreateSemaphore prosem failed %s");
  queue->consem = MakeSemaphore(0, kRingSize, "CreateProCon CreateSemaphore consem failed %s");
  queue->excsem = MakeSemaphore(1, 1, "CreateProCon CreateSemaphore excsem failed %s");
  queue->pcmsem = MakeSemaphore(1, 1, "CreateProCon CreateSemaphore pcmsem failed %s");
  queue->ringSize = kRingSize;
  // The ring starts just past the record, in the kRingSize extra bytes allocated above, so
  // DeleteProCon frees both with one Deallocate.
  queue->ring = reinterpret_cast<uint8_t*>(queue + 1);
  return queue;
}

void DeleteProCon(ProCon* queue) {
  if (!queue) return;
  delete queue->prosem;
  delete queue->consem;
  delete queue->excsem;
  delete queue->pcmsem;
  Deallocate(queue);
}

void Produce(ProCon* queue, uint8_t byte) {
  if (!queue) FatalError("Produce with NULL PROCON");
  // Taking the ring lock first would deadlock on a full ring: the consumer that has to free a slot
  // needs that lock too.
  SemWait(queue->prosem);
  SemWait(queue->pcmsem);
  queue->ring[queue->writeIndex] = byte;
  if (++queue->writeIndex == queue->ringSize) queue->writeIndex = 0;
  AddToCount(queue, 1);
  if (byte == 10) ++queue->newlineCount;
  SemSignal(queue->consem);
  SemSignal(queue->pcmsem);
}

uint8_t Consume(ProCon* queue) {
  if (!queue) FatalError("Consume with NULL PROCON");
  SemWait(queue->consem);
  SemWait(queue->pcmsem);
  uint8_t byte = queue->ring[queue->readIndex];
  if (++queue->readIndex == queue->ringSize) queue->readIndex = 0;
  AddToCount(queue, -1);
  // Produce raises count before it signals consem, so a negative count here means that count and
  // semaphore no longer agree.
  if (std::atomic_ref<int32_t>(queue->count).load(std::memory_order_relaxed) < 0) FatalError("Consume buffer underrun");
  if (byte == 10) --queue->newlineCount;
  SemSignal(queue->prosem);
  SemSignal(queue->pcmsem);
  return byte;
}

// Sends 0x01020304 as 4, 3, 2, 1. The ring lock is free between the bytes, so with several
// producers the caller must hold excsem to keep a value whole.
void ProduceInt(ProCon* queue, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Produce(queue, static_cast<uint8_t>(bits >> shift));
}

int32_t ConsumeInt(ProCon* queue) {
  uint32_t bits = 0;
  for (int shift = 0; shift < 32; shift += 8) bits |= static_cast<uint32_t>(Consume(queue)) << shift;
  return static_cast<int32_t>(bits);
}

std::string PeekQueued(ProCon* queue, int32_t most) {
  SemWait(queue->pcmsem);
  std::string bytes;
  int32_t count = std::min(std::atomic_ref<int32_t>(queue->count).load(std::memory_order_relaxed), most);
  // The index wraps by comparison: in a ring of 1024, 1023 is followed by 0. A most of zero or
  // less gives an empty string.
  for (int32_t i = 0, at = queue->readIndex; i < count; ++i, at = at + 1 == queue->ringSize ? 0 : at + 1) {
    bytes += static_cast<char>(queue->ring[at]);
  }
  SemSignal(queue->pcmsem);
  return bytes;
}

bool PeekP() {
  if (!ClientDataQueue) FatalError("PeekP with NULL PROCON");
  // Four bytes make one ProduceInt value, so a ConsumeInt by the sole consumer will not wait for a
  // producer to send more.
  return std::atomic_ref<int32_t>(ClientDataQueue->count).load(std::memory_order_relaxed) >= 4;
}

void CopyBytes(void* destination, const void* source, int32_t n) {
  auto* to = static_cast<uint8_t*>(destination);
  const auto* from = static_cast<const uint8_t*>(source);
  // The forward order matters when the ranges overlap: with the destination one byte above the
  // source, the first byte is repeated throughout.
  for (int32_t i = 0; i < n; ++i) to[i] = from[i];
}
