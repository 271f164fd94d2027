// What an operator may set in the environment: where selvok listens and the limits that
// keep one client from holding a connection, a thread or memory without end.
#pragma once
#include <cstdint>
#include <string>

struct Settings {
  std::string bindAddress = "0.0.0.0";      // SELVOK_BIND
  uint16_t port = 443;                      // SELVOK_PORT
  int32_t idleSeconds = 30;                 // SELVOK_IDLE_SECONDS: a connection silent this long is dropped
  int32_t requestSeconds = 60;              // SELVOK_REQUEST_SECONDS: the request must be in by then
  int32_t mostConnections = 512;            // SELVOK_CONNECTIONS: further clients wait in the backlog
  int64_t mostContentLength = 64 << 20;     // SELVOK_CONTENT_LIMIT: the largest body accepted, in bytes
  uint32_t firstRequestNumber = 1;          // SELVOK_FIRST_REQUEST: the number of the first request
  int32_t scriptSeconds = 600;              // SELVOK_SCRIPT_SECONDS: a script still running this long is killed
  bool debug = false;                       // SELVOK_DEBUG: 1 logs every piece a script hands over
};

// The settings from the environment, defaults where a variable is not set. A value that is
// not a whole number within its range gives a failure text naming the variable.
Settings ReadSettings(std::string* failure);
