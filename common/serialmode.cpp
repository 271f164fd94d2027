// Serial line settings as termios.
#include "common/serialmode.h"

#include <optional>

namespace {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

// The B constants are codes that need not equal the rate, hence the table; a rate outside it, such
// as 14400, yields nullopt.
std::optional<speed_t> SpeedOf(int32_t rate) {
  switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

}  // namespace

bool CommsLineMode(termios& mode, std::string_view portName, int32_t rate, char settings) {
  if (rate != 0) {
    std::optional<speed_t> speed = SpeedOf(rate);
    // Refused before the first change to mode, so a failed call leaves the caller's settings
    // intact.
    if (!speed) return false;
    cfsetispeed(&mode, *speed);
    cfsetospeed(&mode, *speed);
  }
  // CSIZE is a multi-bit field: without clearing it, CS7 ORed onto an old CS8 would still read as
  // CS8. Clearing CSTOPB gives one stop bit.
  mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  mode.c_cflag |= CREAD | CLOCAL;
  switch (settings) {
    case 'E': mode.c_cflag |= CS7 | PARENB; break;
    case 'O': mode.c_cflag |= CS7 | PARENB | PARODD; break;
    // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without (space).
    case 'M': mode.c_cflag |= CS7 | PARENB | CMSPAR | PARODD; break;
    case 'S': mode.c_cflag |= CS7 | PARENB | CMSPAR; break;
    default: mode.c_cflag |= CS8; break;
  }
  // Bytes as they come: no line editing, translation, echo or parity checking.
  mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK | IXANY);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A blocking read returns once one byte is there, with no timeout.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_iflag |= IXON | IXOFF;
  mode.c_cc[VSTART] = kXon;
  mode.c_cc[VSTOP] = kXoff;
  // "COM1" gets CRTSCTS; for other names it stays cleared, and ApplySettings then raises RTS
  // itself.
  if (!portName.empty() && (portName[0] == 'C' || portName[0] == 'c')) mode.c_cflag |= CRTSCTS;
  return true;
}
