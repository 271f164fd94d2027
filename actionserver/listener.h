// The accept loop: one thread per client connection, up to a fixed number at once.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "actionserver/company.h"

struct ListenOptions {
  std::string address;  // empty: every address
  uint16_t port = 2001;
  std::chrono::milliseconds progressInterval{1000};
};

// Listens, logs "serving FOLDER on ADDRESS:PORT", and serves until SIGTERM or SIGINT, then
// lets the request in hand finish and answers 0. Answers 1 when it cannot listen.
int RunServer(Company& company, const ListenOptions& options);
