// The SharedRelayBlock: named shared memory through which a child program hands its output,
// one piece at a time, to the parent that sends it on (to a socket or a TLS connection).
// The block's first u32 is the handshake word n, the data follows at offset 4:
//   0            the block is free: the child may publish
//   1..size-4    n bytes wait for the parent
//   0xFFFFFFFF   stop: the parent could not deliver, the child must end
// The child alone changes n from 0 to a length, writing the data first and n last; the parent
// alone changes a length to 0 (taken) or to stop. There is no lock or event besides the word:
// both sides look at it every 20 ms, so one piece is in flight at a time.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/shared_memory.h"
#include "platform/processes/process.h"

constexpr uint32_t kRelayTaken = 0;
constexpr uint32_t kRelayStop = 0xFFFFFFFF;
constexpr uint32_t kRelayPollMs = 20;
// The handshake word comes before the data.
constexpr uint32_t kRelayDataOffset = 4;

// Parent side: the block for one child, new and zeroed. Null with the last error set when it
// cannot be made, or 183 when a block of that name is held already: two relays sharing one
// block would mix their children's output.
std::unique_ptr<platform::SharedMemory> CreateRelayBlock(const std::string& name, uint32_t size);

// Delivers one piece whole; false when it cannot (the peer is gone).
using RelayDelivery = std::function<bool(const uint8_t* bytes, uint32_t length)>;

enum class RelayEnd {
  kChildEnded,  // the child ended; everything it published was delivered
  kStopped,     // a delivery failed, or the word held no length the block can hold: it says stop
  kTimedOut,    // the deadline passed while the child ran; the word is left as it was
};

// Parent side: delivers each piece the child publishes, straight from the block, until the
// child ends, the relay stops or the deadline passes. It never reads past the block, whatever
// the word holds.
RelayEnd RelayChildOutput(platform::SharedMemory& block, platform::Process& child, const RelayDelivery& deliver,
                          std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

enum class RelayPublish {
  kTaken,    // the parent took the piece (a piece of no bytes is taken at once)
  kStop,     // the parent stopped relaying, or is gone: the child must end
  kTooLong,  // the piece does not fit the block; nothing was published
};

// Child side: publishes one piece and waits until the parent has taken it.
RelayPublish PublishRelayPiece(platform::SharedMemory& block, const uint8_t* bytes, uint32_t length);
