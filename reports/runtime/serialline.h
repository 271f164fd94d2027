// The report's serial port, over the common library's one port: opened on first use,
// read through the comms queue, written at once; the modem lines; and the interrupt-kills
// mode, in which a Ctrl-C from the line ends the report.
#pragma once
#include <cstdint>

// Opens the port on first use ("\\.\" and the name; speed 0 keeps the port's); the next
// received byte, or 0 when none has come.
int32_t SerialRead(int32_t speed, const char* port);
// Opens the port on first use and sends the byte at once.
void SerialWrite(uint8_t byte, int32_t speed, const char* port);
// Sends pending output, then drops DTR for a second and raises it again.
void HangUp();
// The modem status bits (0x10 CTS, 0x20 DSR, 0x40 ring, 0x80 carrier); fatal when the port
// cannot tell them.
uint32_t ModemStatus();
// Sends pending output, stops the reader, drops unread input and forgets the port.
void SerialClose();
// Starts the reader thread of the open port again.
void SerialStartReader();
// Stops the reader thread and drops unread input (a child takes the line over meanwhile).
void SerialStopReader();
bool SerialReaderRunning();
// The port's descriptor, 0 while none is open.
int32_t SerialHandle();
// Sends what is waiting for the line.
void SerialSendPending();

// While on, a Ctrl-C received on the line ends the report with exit code 1 two seconds
// later.
void SetInterruptKills(bool on);
