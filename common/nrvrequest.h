// Record requests ("02") to the action server: the one builder of their 26-byte header and
// key, key-pair or record data, and the one check of the reply, for every program that
// sends them. Each sender supplies its own header words.
#pragma once
#include <cstdint>

enum NrvCode : uint8_t {
  NRV_NEW = 1,
  NRV_WRITE = 2,
  NRV_READ = 3,
  NRV_BADD = 4,
  NRV_NEXT = 5,
  NRV_PREV = 6,
  NRV_NEXTS = 7,
  NRV_FIND = 8,
  NRV_DEL = 9,
  NRV_ACK = 10,
  NRV_BSCAN = 11,
  NRV_NEXTL = 12,
  NRV_PREVL = 13,
  NRV_BCLEAR = 14,
  NRV_ZOVUPDATE = 15,
  NRV_PREFIX = 16,
};

constexpr int32_t kNrvHeaderSize = 26;
// The reply buffer, and the largest data part that fits it.
constexpr int32_t kNrvReplyBuffer = 32798;
constexpr int32_t kNrvLargestReplyData = kNrvReplyBuffer - kNrvHeaderSize;
constexpr int32_t kRecordKeySize = 56;

// A request's name as trace lines show it, nine characters or more; "?????????" for a code
// outside 1-16.
const char* NrvRequestName(uint8_t code);

// What differs between the senders of record requests: the workstation and instance
// fields, the 32-bit word at offset 14 (the client's authority, the interpreter's request
// sequence), and whether the failure texts name the key sent.
struct NrvSender {
  char workstation[3];
  char instance[2];
  uint32_t word14;
  bool keyInFailures;
};

// Sends the key (length bytes, in key form) or else the first length bytes of buffer (in
// record form), reads the whole reply and checks it, and answers the reply's result word.
// With a buffer, the key-returning requests copy the key found into it and the others the
// data part from its length word on, zero-filled up to `accepted`. Protocol mismatches end
// the process through FatalError.
uint32_t SendRecordRequest(int32_t socket, const NrvSender& sender, uint8_t code, const uint8_t* key,
                           uint8_t* buffer, int32_t length, uint32_t address, uint32_t accepted, uint8_t match);
