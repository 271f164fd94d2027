// The sockets the Tdp layer made or accepted. Socket numbers are descriptors, reused by the
// system as soon as one is closed, so a number a script still holds must not be closed
// twice or closed for someone else: each socket is closed once, and only sockets of this
// table are closed for a caller.
#pragma once
#include <cstdint>

// Takes a new socket into the table.
void TdpOwnSocket(int32_t socket);
// True for a socket of the table that is still open: its input arrives through the
// client-data queue, not by reading the socket.
bool TdpOwnsSocket(int32_t socket);
// The peer closed the socket: true the first time (the caller queues the close), false for
// a socket already ending or not in the table. Its notifications stop; the descriptor stays
// open until TdpCloseSocket, so its number is not reused while the close is on its way.
bool TdpSocketEnded(int32_t socket);
// Closes a socket of the table and forgets it; false (nothing done) for any other number.
bool TdpCloseSocket(int32_t socket);
