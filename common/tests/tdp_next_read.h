// The next message the Tdp server's reader hands out, as a test compares it.
#pragma once
#include <cstdint>
#include <string>

#include "common/memory.h"
#include "common/tdpserver.h"

struct TdpRead {
  int32_t socket;
  std::string message;  // empty: a close
};

inline TdpRead NextTdpRead() {
  int32_t socket = -1;
  int32_t length = -1;
  uint8_t* message = TdpReadMessage(&socket, &length);
  TdpRead read{socket, message ? std::string(reinterpret_cast<char*>(message), static_cast<size_t>(length)) : ""};
  if (message) Deallocate(message);
  return read;
}
