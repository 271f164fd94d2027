// The Tdp server side on the interpreter thread: chunks that the sockets' window thread
// queues (data: socket, length, block address in two 32-bit halves; close: 0, socket) put
// back together into whole messages per socket, and sends cut into 32768-byte fragments.
#pragma once
#include <cstdint>

#include "common/procon.h"

// Chunks are received at most this many bytes at a time.
constexpr int32_t kTdpChunkSize = 8196;

// Queues one data record: the block (from Allocate, length bytes) passes to the reader.
void TdpQueueChunk(ProCon* queue, int32_t socket, int32_t length, uint8_t* block);
// Queues the close record of a socket.
void TdpQueueClose(ProCon* queue, int32_t socket);

// Takes one record: 1 for data (copied into buffer, at least kTdpChunkSize bytes; the block
// is freed), 0 for a close (*socket names the closed socket).
int32_t TdpReadChunk(ProCon* queue, int32_t* socket, int32_t* length, uint8_t* buffer);
// The next whole message of any client from the client-data queue (a new block, length word
// included; the caller frees it), or null with *length 0 when a client closed (*socket names
// it). A client whose length word is below 4 or above the largest message is shut down and
// its bytes dropped; its close follows.
uint8_t* TdpReadMessage(int32_t* socket, int32_t* length);
// Frees and removes the socket's partial message.
void TdpForgetSocket(int32_t socket);

// 0, or the socket error code of the failed fragment.
int32_t TdpSendFrag(int32_t socket, const uint8_t* bytes, int32_t length);
int32_t TdpServerSend(int32_t socket, const void* bytes, int32_t length);
