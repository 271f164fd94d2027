// One client connection: reads whole Tdp messages, answers each with exactly one reply
// (after any progress frames), and logs each request on one line.
#pragma once
#include <chrono>
#include <string>

#include "actionserver/company.h"
#include "platform/sockets/socket.h"

// Largest request the server reads; a longer length word closes the connection.
constexpr uint32_t kLargestRequest = 32800;

struct ServeOptions {
  std::chrono::milliseconds progressInterval{1000};
  // How long a connection that has not signed on may take to send its next whole request;
  // signed-on connections may stay idle as long as their clients like.
  std::chrono::seconds signOnLimit{30};
};

// Serves the socket until the client closes, breaks the protocol or stays silent too long
// before signing on; closes it.
void ServeConnection(Company& company, platform::Socket socket, const std::string& peer, const ServeOptions& options);
