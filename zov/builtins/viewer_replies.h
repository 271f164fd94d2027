// The lines a remote viewer answers with, read byte by byte through one process-wide
// 128-byte receive buffer.
#pragma once
#include <cstdint>
#include <string>

// The next line from the socket, without its "\n". A failed receive, or a viewer that
// closed the connection, is the run-time error "socket receive error".
std::string ReadViewerLine(int32_t socket);
