// The Tdp message protocol over TCP, client side: every message starts with a 32-bit
// little-endian word holding its total length (the word included), requests carry a
// two-digit code after it. Connects, sends, and transactions that read one whole reply
// while a progress-bar child shows the progress frames the server sends in between.
#pragma once
#include <cstdint>

#include "common/procon.h"
#include "platform/window/messages.h"

// Largest message any Tdp peer accepts; a length word above it is a broken stream.
constexpr uint32_t kTdpMaxMessage = 128u * 1024u * 1024u;
// Bytes of the request header: length word and code.
constexpr int32_t kTdpHeaderSize = 6;

// Starts the socket layer once per process.
void TdpStartup();
// First IPv4 address of the name in network order; 0 when it does not resolve.
uint32_t ResolveHost(const char* host);
// Reads the computer's name and keeps the canonical name the resolver gives for it.
void LocalHostName();
const char* CanonicalHostName();

// Connects to the action server, retrying for ten seconds; a server that cannot be reached
// ends the process. 1, or 0 when no socket could be made.
int32_t TdpConnect(const char* host, int32_t port);
// tarvo's and the report programs' form: `tries` attempts 1 s apart (0 or 1: one), the
// last failure fatal; with notify set, socket message 1030 on the window brings the
// socket's data into TdpClientQueue. Also sets IsLAN when the server shares our network.
int32_t TdpConnect(platform::HWND window, const char* host, int32_t port, int32_t notify, int32_t tries);
// Windows socket security for the payment service's connection, asked for before a secure
// connect: a service Linux lacks, so it always answers WSAEOPNOTSUPP.
int32_t SecurePaymentSocket();
// Connects without ending the process: "" on success, else the reason. tries 0 or 1: one
// attempt. A nonzero event code asks for socket message 1030 on the window. A secure connect
// makes no connection when SecurePaymentSocket refuses.
const char* TdpClientConnect(platform::HWND window, const char* host, int32_t port, int32_t eventCode,
                             int32_t tries, int32_t secure);
// The report programs' form: as their TdpConnect, its fatal text without the server hint.
int32_t TdpClientConnect(platform::HWND window, const char* host, int32_t port, int32_t notify, int32_t tries);
// 1 once the client's TdpConnect found the server on our own network (the first three
// octets of both addresses equal); only the client's own command clears it.
extern int32_t IsLAN;
// tarvo and the report programs: the queue of the client socket's data (records as the
// server side's), made by their TdpConnect; null before.
ProCon* TdpClientQueue();
// The window thread's write notification of the client socket.
void TdpClientSocketWritable();
// The socket of the last successful connect (0: none) and the event code given with it.
int32_t TdpClientSocket();
void SetTdpClientSocket(int32_t socket);
int32_t TdpClientEventCode();

// Sends all bytes; answers the count sent, or 10093 when the socket layer is not started.
// A reset peer ends the process with exit code 2 when exitOnReset is set; any other failure
// ends it with exit code 3.
int32_t TdpClientSend(int32_t socket, const void* bytes, int32_t length, bool exitOnReset);

// Sends the request and reads exactly one reply into the buffer; *received holds its length.
int32_t TdpTransact(int32_t socket, const void* request, int32_t requestLength, void* reply, int32_t replySize,
                    int32_t* received);

// Request "03": one chunk of a file the server holds, into a buffer of 32768 bytes.
constexpr int32_t kTdpFileChunkReply = 32768;
int32_t TdpFileChunkRequest(const char* fileName, void* reply, int32_t* received, int32_t offset,
                            int32_t continuation);
// Request "05" ("16" when asked for) with a 56-byte key, two bytes and five values; the
// shared 8196-byte reply buffer, or null when the reply holds no more than its length word.
constexpr int32_t kTdpSearchReply = 8196;
uint8_t* TdpSearchRequest(const uint8_t key[56], const uint8_t twoBytes[2], const int32_t values[5], bool code16);

void SocketShutdown(int32_t socket);
// Dotted IPv4 text of the last server connected to or of the address listened on.
const char* LocalAddressText();
void SetLocalAddressText(uint32_t networkAddress);
// Dotted peer address, "0.0.0.0" without a peer; the peer's four bytes as twelve digits,
// "000000000000" without a peer. Each a static text overwritten by the next call.
const char* SocketPeerAddress(int32_t socket);
const char* PeerAddress12(int32_t socket);
// "address XX-XX-XX-XX-XX-XX" of the n-th network adapter counted from 0; "" when none.
const char* AdapterMac(int32_t n);

// The window-enumeration test of a transaction: true (stop) when the window is the
// progress bar's, which it then keeps for the transaction.
bool ProgressBarFinder(platform::HWND window);
