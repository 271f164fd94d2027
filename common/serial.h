// The one serial port of a process, for simple text devices (scales, scanners, terminals):
// opened by its COM name through the port table, read by a thread of its own into the comms
// queue, written through an output buffer that the caller flushes.
#pragma once
#include <cstdint>

#include "common/procon.h"

// The interpreter's form: 1, or 0 (after a warning) when the port cannot be opened; 1 and
// nothing changed while a port is open. settings 'E', 'M', 'O', 'S': 7 data bits with that
// parity; any other letter 8 bits without. A rate of 0 keeps the port's rate.
int32_t CommsOpen(const char* portName, int32_t baudRate, char settings);
// tarvo's form: as above; with retry set, a port another program holds is tried again
// every 2 seconds until it is free.
int32_t CommsOpen(const char* portName, int32_t baudRate, int32_t retry, char parity);
// The report programs' form: 8 data bits; the port's descriptor, or 0 when it cannot be
// opened.
int32_t CommsOpen(const char* portName, int32_t baudRate);
// Appends a byte, writing the buffer first when it is full (2048 bytes; 10240 in the report
// programs).
void CommsPutc(uint8_t byte);
// Writes the pending bytes.
void CommsFlush();
// Stops the reader thread and closes the port; the queue keeps what it holds.
void CommsClose();
// The reader thread of the open port: stopped (the port stays open) and started again;
// fatal "CreateThread for comms input failed: %s" when it cannot start.
void CommsStopReader();
void CommsStartReader();
bool CommsReaderRunning();
// Called by the reader thread with each byte once it is in the queue; null: none.
using CommsByteHook = void (*)(uint8_t byte);
void CommsSetByteHook(CommsByteHook hook);
// Drops what the port has received and not yet read; false, last error set, on failure.
bool CommsPurgeInput();
// Raises (on) or drops the DTR line.
bool CommsSetDtr(bool on);
// The modem lines in Windows' bits: 0x10 CTS, 0x20 DSR, 0x40 ring, 0x80 carrier (RLSD).
bool CommsModemStatus(uint32_t* bits);
// The queue the reader fills; made by the first open and kept for the life of the process.
ProCon* CommsQueue();
