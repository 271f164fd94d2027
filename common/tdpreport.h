// Tdp services that only the report programs use: a report serving viewers reads their
// whole messages into its own buffer and answers file-chunk requests; a report's client
// asks the server for texts ("07", "08"); and everything is closed at the end.
#pragma once
#include <cstdint>

#include "common/procon.h"
#include "common/tdpserver.h"

// The queue the accepted viewers' records go to.
ProCon* TdpServerQueue();
// One record of a queue: 1 for data (copied into the buffer), 0 for a close.
inline int32_t TdpReadServerEvent(ProCon* queue, int32_t* socket, int32_t* length, uint8_t* buffer) {
  return TdpReadChunk(queue, socket, length, buffer);
}
// The next whole message of any viewer copied into the buffer (capacity bytes): 1, or 0
// with *length 0 when a viewer closed or sent a message that does not fit (that viewer is
// then shut down and its close follows).
int32_t TdpReadServerMessage(int32_t* socket, int32_t* length, uint8_t* buffer, int32_t capacity);
// Shuts down and closes the listening socket and the client socket.
void TdpCloseAll();
// Answers request "03" on the socket for a file beneath the current folder: mode 2 its time
// and size, else up to 32764 bytes from the offset. The bytes read; -1 for a missing file.
int32_t TdpServeFileChunk(int32_t socket, const char* name, int32_t offset, int32_t mode);
// Requests "07" (with a text of at most 127 bytes) and "08": the reply's text, or null when
// it is empty. The text lives until the next request.
const char* TdpRequest07(const char* text);
const char* TdpRequest08();
