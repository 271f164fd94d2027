// The client's record requests: its own header words, the trace line and NRV_Request, on the
// client's Tdp connection. The start-up sets the workstation code, the instance number and
// the signed-on authority; the trace window attaches its sink while tracing is on.
#pragma once
#include <cstdint>

#include "common/nrvrequest.h"

extern char workstationCode[4];  // "W00" until the start-up reads the registry
extern int32_t clientInstance;
extern int32_t signedOnAuthority;
// Receives each request's trace line; null while tracing is off.
extern void (*recordRequestTrace)(const char* line);

// Sends one record request: the key (size bytes) in key form, or else the first size bytes
// of destination in record form; with a destination, the key found or the data part comes
// back into it. Answers the reply's result word; every failure ends the client.
uint32_t NRV_Request(uint8_t code, const uint8_t* key, uint8_t* destination, int32_t size, uint32_t address,
                     uint32_t replyMax, uint8_t match);
