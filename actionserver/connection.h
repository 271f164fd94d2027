// One client connection: reads whole Tdp messages, answers each with exactly one reply
// (after any progress frames), and logs each request on one line.
#pragma once
#include <chrono>
#include <string>

#include "actionserver/company.h"
#include "platform/sockets/socket.h"

// Largest request the server reads; a longer length word closes the connection.
constexpr uint32_t kLargestRequest = 32800;

// Serves the socket until the client closes or breaks the protocol; closes it.
void ServeConnection(Company& company, platform::Socket socket, const std::string& peer,
                     std::chrono::milliseconds progressInterval);
