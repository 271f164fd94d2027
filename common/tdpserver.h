// The Tdp server side. On the sockets' window thread: listening, accepting, and receiving
// into the queues (data: socket, length, block address in two 32-bit halves; close: 0,
// socket; accept: the new socket). On the interpreter thread: the chunks put back together
// into whole messages per socket, and sends cut into 32768-byte fragments.
#pragma once
#include <cstdint>
#include <string>

#include "common/procon.h"
#include "platform/window/messages.h"

// Chunks are received at most this many bytes at a time.
constexpr int32_t kTdpChunkSize = 8196;

// The window messages the sockets' notifications come as.
constexpr uint32_t kTdpListenMessage = 1028;
constexpr uint32_t kTdpClientSocketMessage = 1030;
constexpr uint32_t kTdpAcceptedSocketMessage = 1031;
constexpr uint32_t kTdpShutdownSendMessage = 1038;
// Posted to the listening window: wParam an accepted socket whose reading stops.
constexpr uint32_t kTdpWithdrawSocketMessage = 1039;

// The address the next TdpListen binds (network order; 0, the default, is every address).
void SetTdpListenAddress(uint32_t networkAddress);
// Creates the client-data queue and listens on the port, accept notifications going to the
// window as message 1028; sets the address text to the bound address. Runs on the window's
// thread. Failures are fatal.
void TdpListen(platform::HWND window, int32_t port);
// The listening socket; 0 before TdpListen.
int32_t TdpListeningSocket();
// The queue of accepted sockets, created by the first call (interpreter thread): sockets
// accepted before it exists are not queued.
ProCon* TdpAcceptQueue();
// The handler of messages 1028, 1030, 1031, 1038 and 1039 (wParam the socket, lParam the event
// with its error in the high word); runs on the window's thread.
void TdpSocketMessage(platform::HWND window, uint32_t message, int32_t socket, uint32_t eventWord);
// Where the interpreter's window layer takes the event code of a client socket with data.
void SetTdpClientEventSink(void (*sink)(platform::HWND window, int32_t eventCode));

// Queues one data record: the block (from Allocate, length bytes) passes to the reader.
void TdpQueueChunk(ProCon* queue, int32_t socket, int32_t length, uint8_t* block);
// Queues the close record of a socket.
void TdpQueueClose(ProCon* queue, int32_t socket);

// Takes one record: 1 for data (copied into buffer, at least kTdpChunkSize bytes; the block
// is freed), 0 for a close (*socket names the socket, which is closed now).
int32_t TdpReadChunk(ProCon* queue, int32_t* socket, int32_t* length, uint8_t* buffer);
// One record of one socket taken out of turn (the client a script's output goes to): its
// data is dropped, its close closes it; records of other clients stay, in order, for the
// next reads. Without wait, kNone when the queue holds no record of the socket.
enum class TdpSocketRecord { kNone, kData, kClose };
TdpSocketRecord TdpTakeRecordOf(int32_t socket, bool wait);
// An accepted socket taken over by a reader of its own (a TLS handshake must see every byte
// the client sent): the window thread stops reading it, and the data it had queued for the
// socket is appended to *queued, in order; the socket's close record, if queued, is dropped,
// as the socket stays open. Records of other clients stay for the next reads. False, nothing
// done, for a socket that is not an accepted one still read (interpreter thread).
bool TdpWithdrawSocket(int32_t socket, std::string* queued);
// Moves the socket's queued records out of the client-data queue as TdpWithdrawSocket tells,
// without waiting.
void TdpCollectRecordsOf(int32_t socket, std::string* queued);
// True when a read of the client-data queue would not wait.
bool TdpClientDataWaiting();

// The next whole message of any client from the client-data queue (a new block, length word
// included; the caller frees it), or null with *length 0 when a client closed (*socket names
// it). A client whose length word is below 4 or above the largest message is shut down and
// its bytes dropped; its close follows.
uint8_t* TdpReadMessage(int32_t* socket, int32_t* length);
// Ends a client whose stream cannot be read: its connection is shut down and its bytes are
// dropped until its close is read.
void TdpRefuseSocket(int32_t socket);
// Frees and removes the socket's partial message.
void TdpForgetSocket(int32_t socket);

// 0, or the socket error code of the failed fragment.
int32_t TdpSendFrag(int32_t socket, const uint8_t* bytes, int32_t length);
int32_t TdpServerSend(int32_t socket, const void* bytes, int32_t length);

// A client that output is sent to (a viewer) may only close or send what is dropped. Takes
// one piece of what it sent: data is dropped, its close ends the process with exit code 0;
// the records of other clients stay for their readers. A socket the Tdp layer accepted
// delivers through the client-data queue, any other is read here. wait: block until the
// client sends or closes.
void TakeClientInput(int32_t socket, bool wait);
// Sends output to such a client: what it sent is taken first (TakeClientInput without
// waiting), then the bytes go out, retried every 100 ms while the send would block. A short
// send warns "TdpSend %d bytes sent of %d"; any other failure is fatal.
void ServerSend(int32_t socket, const void* bytes, int32_t length);
