// The threads that accept connections and serve them.
#pragma once
#include "Selvok/connection.h"
#include "platform/sockets/socket.h"

// Accepts and serves connections on the calling thread and on as many more threads as
// clients keep busy, never more than the most connections allowed: a thread that accepts
// serves that connection itself and, when it was the last one waiting, first starts another
// to wait in its place. Clients beyond the limit wait in the listening socket's backlog.
// Returns only through ServerFatal.
[[noreturn]] void ServeConnections(Server& server, platform::Socket listening);
