// The sockets the Tdp layer made or accepted. Socket numbers are descriptors, reused by the
// system as soon as one is closed, so a number a script still holds must not be closed
// twice or closed for someone else: each socket is closed once, and only sockets of this
// table are closed for a caller.
#pragma once
#include <cstdint>

// Takes a new socket into the table.
void TdpOwnSocket(int32_t socket);
// Takes an accepted socket into the table: its input and its close come as records of the
// client-data queue.
void TdpOwnAcceptedSocket(int32_t socket);
// True for a socket of the table that is still open and not released: its input arrives
// through the client-data queue, not by reading the socket.
bool TdpOwnsSocket(int32_t socket);
// The peer closed the socket: true the first time (the caller queues the close), false for
// a socket already ending or not in the table. Its notifications stop; the descriptor stays
// open until TdpCloseSocket, so its number is not reused while the close is on its way.
bool TdpSocketEnded(int32_t socket);
// Closes a socket of the table and forgets it; false (nothing done) for any other number.
bool TdpCloseSocket(int32_t socket);
// True for an accepted socket whose input the window thread still reads into the client-data
// queue.
bool TdpReadsSocket(int32_t socket);
// The window thread stops reading an accepted socket (on that thread): from now on it is a
// socket of the table like a connected one, read by its new reader and closed at once when
// the script is done with it. False, nothing done, for any other socket.
bool TdpStopReading(int32_t socket);
// A script is done with a socket of the table (false, nothing done, for any other number).
// An accepted socket may still have records waiting in the client-data queue: it is shut
// down and stays open until its close record is read, so its number cannot be handed to the
// next client while those records still name it. Other sockets are closed at once.
bool TdpReleaseSocket(int32_t socket);

// A worker thread takes over a socket of the table for its sends: it gets a descriptor of its
// own for the connection, so a number the script closes meanwhile (and the system hands to
// the next socket) is never sent to. -1 for any other number.
int32_t TdpLendSocket(int32_t socket);
// The worker is done: the connection is shut down, the worker's descriptor closed, and the
// script's number released as by TdpReleaseSocket when it still names that connection.
void TdpReturnSocket(int32_t socket, int32_t lent);
