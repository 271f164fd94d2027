// Reassembly of Tdp messages from queued chunks, records of one client taken out of turn,
// and server sends. The reassembly list and the records held back are touched by the
// interpreter thread only.
#include "common/tdpserver.h"

#include <poll.h>

#include <cstring>
#include <deque>
#include <vector>

#include "common/failure.h"
#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/base/bytes.h"
#include "platform/processes/thisprocess.h"
#include "platform/sockets/socket.h"
#include "platform/threads/waitable.h"

namespace {

constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kFragmentSize = 0x8000;
constexpr uint32_t kWouldBlockPause = 100;

// What a socket has sent and no reader has taken yet: less than one message, or several with the
// start of another. A socket has at most one entry, made by EntryOf.
struct PartialMessage {
  int32_t socket;
  std::vector<uint8_t> bytes;
  // The stream broke (impossible length word): its bytes are dropped until its close.
  bool refused = false;
};

std::vector<PartialMessage> partial_messages;

// A record of the client-data queue: data (block of length bytes) or a close (no block).
struct QueuedRecord {
  int32_t socket;
  int32_t length;
  uint8_t* block;
};

// Records of other clients met while one client's records were wanted; they come out of
// the client-data queue first, in the order they arrived.
std::deque<QueuedRecord> held_records;

// Reads the integers in the order TdpQueueChunk and TdpQueueClose write them. A first integer of 0
// marks a close, so a data record cannot name socket 0.
QueuedRecord ConsumeRecord(ProCon* queue) {
  int32_t first = ConsumeInt(queue);
  if (first == 0) return QueuedRecord{ConsumeInt(queue), 0, nullptr};
  int32_t length = ConsumeInt(queue);
  // The halves go through uint32_t because a low half such as 0x80000000 is negative as int32_t;
  // widened directly, it would set all the upper bits and spoil the address.
  uint64_t low = static_cast<uint32_t>(ConsumeInt(queue));
  uint64_t high = static_cast<uint32_t>(ConsumeInt(queue));
  return QueuedRecord{first, length, reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(low | (high << 32)))};
}

QueuedRecord NextRecord(ProCon* queue) {
  if (queue == ClientDataQueue && !held_records.empty()) {
    QueuedRecord record = held_records.front();
    held_records.pop_front();
    return record;
  }
  return ConsumeRecord(queue);
}

// The reference holds only until partial_messages next grows or shrinks, as either may move the
// entries.
PartialMessage& EntryOf(int32_t socket) {
  for (PartialMessage& entry : partial_messages) {
    if (entry.socket == socket) return entry;
  }
  partial_messages.push_back(PartialMessage{socket, {}});
  return partial_messages.back();
}

}  // namespace

void TdpQueueChunk(ProCon* queue, int32_t socket, int32_t length, uint8_t* block) {
  uint64_t address = reinterpret_cast<uintptr_t>(block);
  // The semaphore keeps the four integers together; another producer's record between them would
  // make ConsumeRecord take a length or half an address for a socket.
  SemWait(queue->excsem);
  ProduceInt(queue, socket);
  ProduceInt(queue, length);
  ProduceInt(queue, static_cast<int32_t>(static_cast<uint32_t>(address)));
  ProduceInt(queue, static_cast<int32_t>(static_cast<uint32_t>(address >> 32)));
  SemSignal(queue->excsem);
}

void TdpQueueClose(ProCon* queue, int32_t socket) {
  SemWait(queue->excsem);
  ProduceInt(queue, 0);
  ProduceInt(queue, socket);
  SemSignal(queue->excsem);
}

int32_t TdpReadChunk(ProCon* queue, int32_t* socket, int32_t* length, uint8_t* buffer) {
  QueuedRecord record = NextRecord(queue);
  *socket = record.socket;
  *length = record.length;
  if (record.block == nullptr) {
    // The close has reached its reader: only now may the number go back to the system.
    TdpCloseSocket(record.socket);
    return 0;
  }
  std::memcpy(buffer, record.block, static_cast<size_t>(record.length));
  Deallocate(record.block);
  return 1;
}

TdpSocketRecord TdpTakeRecordOf(int32_t socket, bool wait) {
  // The record is used up here: data is dropped, a close closes the socket.
  auto useUp = [](const QueuedRecord& record) {
    if (record.block == nullptr) {
      TdpCloseSocket(record.socket);
      return TdpSocketRecord::kClose;
    }
    Deallocate(record.block);
    return TdpSocketRecord::kData;
  };
  // Held records are older than anything in the queue, so they are searched first to keep the
  // socket's own order.
  for (auto held = held_records.begin(); held != held_records.end(); ++held) {
    if (held->socket != socket) continue;
    QueuedRecord record = *held;
    held_records.erase(held);
    return useUp(record);
  }
  while (wait || PeekP()) {
    // This must be ConsumeRecord, not NextRecord: NextRecord would hand back the records held for
    // other clients, and with wait set the loop would pass them round without ever reaching the
    // queue.
    QueuedRecord record = ConsumeRecord(ClientDataQueue);
    if (record.socket == socket) return useUp(record);
    held_records.push_back(record);
  }
  return TdpSocketRecord::kNone;
}

void TdpCollectRecordsOf(int32_t socket, std::string* queued) {
  auto take = [&](const QueuedRecord& record) {
    // A close is dropped without TdpCloseSocket, because the new reader goes on using the
    // descriptor.
    if (record.block == nullptr) return;
    queued->append(reinterpret_cast<const char*>(record.block), static_cast<size_t>(record.length));
    Deallocate(record.block);
  };
  for (auto held = held_records.begin(); held != held_records.end();) {
    if (held->socket != socket) {
      ++held;
      continue;
    }
    take(*held);
    held = held_records.erase(held);
  }
  while (PeekP()) {
    QueuedRecord record = ConsumeRecord(ClientDataQueue);
    if (record.socket == socket) {
      take(record);
    } else {
      held_records.push_back(record);
    }
  }
}

bool TdpClientDataWaiting() { return !held_records.empty() || PeekP(); }

// Complete messages already buffered are returned before the queue is read. If one chunk of 20
// bytes brings messages of 8 and 12 bytes, the first call returns the 8 and the next returns the
// 12 without waiting.
uint8_t* TdpReadMessage(int32_t* socket, int32_t* length) {
  static uint8_t chunk[kTdpChunkSize];
  for (;;) {
    for (PartialMessage& entry : partial_messages) {
      if (entry.refused || entry.bytes.size() < 4) continue;
      uint32_t size = platform::bytes::GetU32(entry.bytes.data());
      // The length word counts itself, so 4 is the smallest size. Refusing inside the loop is
      // possible because EntryOf finds the existing entry and adds none, which leaves the
      // iteration valid.
      if (size < 4 || size > kTdpMaxMessage) {
        TdpRefuseSocket(entry.socket);
        continue;
      }
      if (entry.bytes.size() < size) continue;
      uint8_t* message = static_cast<uint8_t*>(Allocate(static_cast<int32_t>(size)));
      std::memcpy(message, entry.bytes.data(), size);
      entry.bytes.erase(entry.bytes.begin(), entry.bytes.begin() + size);
      *socket = entry.socket;
      *length = static_cast<int32_t>(size);
      return message;
    }
    int32_t got = 0;
    if (TdpReadChunk(ClientDataQueue, socket, &got, chunk) == 0 || got == 0) {
      // For a close, TdpReadChunk has already closed the descriptor. The entry must go too, or a
      // new client given the same number would inherit the old bytes or the refused mark.
      TdpForgetSocket(*socket);
      *length = 0;
      return nullptr;
    }
    PartialMessage& entry = EntryOf(*socket);
    if (!entry.refused) entry.bytes.insert(entry.bytes.end(), chunk, chunk + got);
  }
}

// The descriptor is not closed here: the entry stays, marked, so that chunks still queued are
// dropped, and TdpReadChunk closes the socket when its close record arrives.
void TdpRefuseSocket(int32_t socket) {
  PartialMessage& entry = EntryOf(socket);
  entry.refused = true;
  entry.bytes = {};
  platform::ShutdownSocket(socket, platform::ShutdownHow::kBoth);
}

void TdpForgetSocket(int32_t socket) {
  for (auto entry = partial_messages.begin(); entry != partial_messages.end(); ++entry) {
    if (entry->socket == socket) {
      partial_messages.erase(entry);
      return;
    }
  }
}

// Waits as long as the socket would block, trying again every 5 ms. On another error, part of the
// bytes may already have gone out.
int32_t TdpSendFrag(int32_t socket, const uint8_t* bytes, int32_t length) {
  int32_t sent = 0;
  // A short send is followed by the rest: a cut message would break the client's stream.
  while (sent < length) {
    int32_t went = platform::SendSocket(socket, bytes + sent, length - sent);
    if (went >= 0) {
      sent += went;
      continue;
    }
    int32_t error = static_cast<int32_t>(platform::GetLastError());
    if (error != kWouldBlock) return error;
    platform::Sleep(5);
  }
  return 0;
}

int32_t TdpServerSend(int32_t socket, const void* bytes, int32_t length) {
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  // A length of 70000 goes out as 32768, 32768 and 4464 bytes; the first fragment that fails ends
  // the loop, and a length of 0 sends nothing and returns 0.
  for (int32_t done = 0; done < length; done += kFragmentSize) {
    int32_t part = length - done < kFragmentSize ? length - done : kFragmentSize;
    int32_t error = TdpSendFrag(socket, next + done, part);
    if (error != 0) return error;
  }
  return 0;
}

void TakeClientInput(int32_t socket, bool wait) {
  // The window thread receives from accepted sockets, so their input has to be taken from the
  // queue; reading here would compete with it for the same bytes.
  if (TdpOwnsSocket(socket)) {
    if (TdpTakeRecordOf(socket, wait) == TdpSocketRecord::kClose) platform::ExitProcess(0);
    return;
  }
  pollfd entry{socket, POLLIN, 0};
  if (poll(&entry, 1, wait ? -1 : 0) <= 0) return;
  char chunk[kTdpChunkSize];
  // A receive of 0 bytes is the peer's orderly end. Received data is left in the local chunk and
  // so dropped, and a failed receive is passed over here.
  if (platform::ReceiveSocket(socket, chunk, sizeof chunk) == 0) platform::ExitProcess(0);
}

void ServerSend(int32_t socket, const void* bytes, int32_t length) {
  for (;;) {
    // Input is taken again before each retry, so a client that closes while its output is blocked
    // ends the process instead of keeping it in this loop.
    TakeClientInput(socket, false);
    int32_t sent = platform::SendSocket(socket, bytes, length);
    if (sent >= 0) {
      if (sent < length) Warning("TdpSend %d bytes sent of %d", sent, length);
      return;
    }
    int32_t error = static_cast<int32_t>(platform::GetLastError());
    if (error != kWouldBlock) FatalError("ServerSend Failed: %s", ErrorName(error));
    platform::Sleep(kWouldBlockPause);
  }
}
