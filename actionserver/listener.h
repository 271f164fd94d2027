// The accept loop: one thread per client connection, up to a fixed number at once.
#pragma once
#include <cstdint>
#include <string>

#include "actionserver/company.h"
#include "actionserver/connection.h"

struct ListenOptions {
  std::string address;  // empty: every address
  uint16_t port = 2001;
  // Connections served at once, enough for every program of a small office and stray
  // scanners besides (silent strangers leave after the sign-on limit); lowered when the
  // process may not open that many files.
  int32_t mostConnections = 2048;
  ServeOptions serve;
};

// Listens, logs "serving FOLDER on ADDRESS:PORT", and serves until SIGTERM or SIGINT, then
// lets the request in hand finish and answers 0. Answers 1 when it cannot listen.
int RunServer(Company& company, const ListenOptions& options);
