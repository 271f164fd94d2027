// ProCon queues: the one way bytes pass between threads. A fixed byte ring under four
// counting semaphores: free bytes (producers wait), filled bytes (consumers wait), the
// record lock that keeps the values of one multi-value record together, and the ring lock
// held for each byte. Records of several values travel as 32-bit values, low byte first.
#pragma once
#include "platform/threads/sync_objects.h"

#include <climits>
#include <cstdint>
#include <string>

struct ProCon {
  int32_t writeIndex;
  int32_t readIndex;
  int32_t count;
  int32_t newlineCount;
  platform::Semaphore* prosem;  // free ring bytes
  platform::Semaphore* consem;  // filled ring bytes
  platform::Semaphore* excsem;  // record lock, taken around multi-value records
  platform::Semaphore* pcmsem;  // ring lock, held for each byte's update
  int32_t ringSize;
  uint8_t* ring;  // in the same block, after the record
};

// Waits without time limit / releases one count, answering the count before.
void SemWait(platform::Semaphore* semaphore);
int32_t SemSignal(platform::Semaphore* semaphore);

// The ring holds 10240 bytes in the interpreter and the client, 1024 in the report programs.
ProCon* CreateProCon();
// Nobody may be blocked on the queue.
void DeleteProCon(ProCon* queue);
// Blocks while the ring is full.
void Produce(ProCon* queue, uint8_t byte);
// Blocks while the ring is empty.
uint8_t Consume(ProCon* queue);
void ProduceInt(ProCon* queue, int32_t value);
int32_t ConsumeInt(ProCon* queue);

// The bytes waiting (at most `most` of them), oldest first, left in the queue.
std::string PeekQueued(ProCon* queue, int32_t most = INT32_MAX);

// The socket layer's queue of client data; null until the first listen creates it.
extern ProCon* ClientDataQueue;
// True when the client-data queue holds at least one whole 32-bit value; never blocks.
bool PeekP();

// Copies n bytes forward, one at a time; nothing for n <= 0.
void CopyBytes(void* destination, const void* source, int32_t n);
