// The line settings a serial port is given on open, as termios: what simple text devices
// need changed, everything else left as the port had it.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string_view>

// Changes `mode` for the port: the rate (0 keeps it); settings 'E', 'M', 'O', 'S' give 7
// data bits with that parity, any other letter 8 bits without; one stop bit; raw bytes;
// XON/XOFF both ways; CTS/RTS handshaking for COM ports (names beginning with "C") only.
// False, mode untouched, for a rate the system has no setting for.
bool CommsLineMode(termios& mode, std::string_view portName, int32_t rate, char settings);
