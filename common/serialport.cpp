// The serial port over termios. The reader thread is the only producer of the comms queue
// and stops when told to: it waits on the port and on a stop pipe together, and never
// blocks on a full queue, so closing never has to kill it.
#include "common/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/configuration.h"
#include "common/failure.h"
#include "common/serialmode.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/threads/waitable.h"

namespace {

constexpr int32_t kOutputSize = kLibraryConfiguration == LibraryConfiguration::kReport ? 10240 : 2048;
constexpr int32_t kReadSize = 1024;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kBusyRetryMs = 2000;

struct CommsPort {
  int handle = -1;
  int stopPipe[2] = {-1, -1};
  std::thread reader;
  std::atomic<ProCon*> queue{nullptr};
  std::atomic<CommsByteHook> hook{nullptr};
  uint8_t output[kOutputSize];
  int32_t pending = 0;
};

// Never destroyed: a program may end with the port open and its reader running.
CommsPort& port = *new CommsPort;

// The line set-up, then RTS held on for a port without handshaking.
bool ApplySettings(int handle, const std::string& name, int32_t rate, char settings) {
  termios mode{};
  if (tcgetattr(handle, &mode) != 0) return false;
  if (!CommsLineMode(mode, name, rate, settings)) {
    errno = EINVAL;
    return false;
  }
  if (tcsetattr(handle, TCSANOW, &mode) != 0) return false;
  if (!(mode.c_cflag & CRTSCTS)) {
    // A device without modem lines (a pseudo-terminal) has no RTS to hold.
    int rts = TIOCM_RTS;
    ioctl(handle, TIOCMBIS, &rts);
  }
  return true;
}

void ReadPort(int handle, int stop, ProCon* queue) {
  uint8_t bytes[kReadSize];
  pollfd waits[2] = {{handle, POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      platform::SetLastFileError(errno);
      FatalError("Comms read error %s", LastErrorName());
    }
    if (waits[1].revents != 0) return;
    ssize_t got = read(handle, bytes, sizeof bytes);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      platform::SetLastFileError(errno);
      FatalError("Comms read error %s", LastErrorName());
    }
    if (got == 0) return;
    for (ssize_t at = 0; at < got; ++at) {
      // Never block on a full queue, or a stop would wait for a reader that never comes.
      while (std::atomic_ref<int32_t>(queue->count).load() >= queue->ringSize) {
        if (poll(&waits[1], 1, 10) > 0) return;
      }
      Produce(queue, bytes[at]);
      if (CommsByteHook hook = port.hook.load()) hook(bytes[at]);
    }
  }
}

// The last error of a failed call on the port: 6 with no port open, else from errno.
void SetPortError() { platform::SetLastError(port.handle < 0 ? 6 : platform::FileErrorFromErrno(errno)); }

// The call's result, with the last error set when it failed.
bool Succeeded(bool succeeded) {
  if (!succeeded) SetPortError();
  return succeeded;
}

// Opens and sets up the port; false (warning given) when it cannot be opened.
bool OpenPort(const char* portName, int32_t rate, char settings, bool retryWhileBusy) {
  std::string deviceName = std::string("\\\\.\\") + portName;
  for (;;) {
    std::optional<std::string> device = platform::MapPath(deviceName);
    if (device) {
      port.handle = open(device->c_str(), O_RDWR | O_NOCTTY);
      if (port.handle >= 0 && ioctl(port.handle, TIOCEXCL) != 0 && errno != ENOTTY) {
        close(port.handle);
        port.handle = -1;
        errno = EBUSY;
      }
      if (port.handle < 0) platform::SetLastError(errno == EBUSY ? kErrorAccessDenied : platform::FileErrorFromErrno(errno));
    }
    if (port.handle >= 0) break;
    if (!(retryWhileBusy && platform::GetLastError() == kErrorAccessDenied)) {
      Warning("?CreateFile %s: %s\n", deviceName.c_str(), LastErrorName());
      return false;
    }
    platform::Sleep(kBusyRetryMs);
  }
  if (!ApplySettings(port.handle, portName, rate, settings)) {
    platform::SetLastError(errno == EINVAL ? kErrorInvalidParameter : platform::FileErrorFromErrno(errno));
    FatalError("?SetCommState failed %s\n", LastErrorName());
  }
  if (port.queue.load() == nullptr) port.queue.store(CreateProCon());
  CommsStartReader();
  return true;
}

}  // namespace

int32_t CommsOpen(const char* portName, int32_t baudRate, char settings) {
  if (port.handle >= 0) return 1;
  return OpenPort(portName, baudRate, settings, false) ? 1 : 0;
}

int32_t CommsOpen(const char* portName, int32_t baudRate, int32_t retry, char parity) {
  if (port.handle >= 0) return 1;
  return OpenPort(portName, baudRate, parity, retry != 0) ? 1 : 0;
}

int32_t CommsOpen(const char* portName, int32_t baudRate) {
  if (port.handle < 0 && !OpenPort(portName, baudRate, 'N', false)) return 0;
  return port.handle;
}

void CommsPutc(uint8_t byte) {
  if (port.pending == kOutputSize) CommsFlush();
  port.output[port.pending++] = byte;
}

void CommsFlush() {
  for (int32_t done = 0; done < port.pending;) {
    ssize_t went = port.handle < 0 ? -1 : write(port.handle, port.output + done, static_cast<size_t>(port.pending - done));
    if (went < 0 && errno == EINTR) continue;
    if (went < 0) {
      SetPortError();
      FatalError("WriteFile for comms output %s", LastErrorName());
    }
    done += static_cast<int32_t>(went);
  }
  port.pending = 0;
}

void CommsStartReader() {
  if (port.handle < 0 || port.reader.joinable()) return;
  if (pipe2(port.stopPipe, O_CLOEXEC) != 0) {
    platform::SetLastFileError(errno);
    FatalError("CreateThread for comms input failed: %s", LastErrorName());
  }
  try {
    port.reader = std::thread(ReadPort, port.handle, port.stopPipe[0], port.queue.load());
  } catch (const std::system_error&) {
    platform::SetLastError(8);
    FatalError("CreateThread for comms input failed: %s", LastErrorName());
  }
}

void CommsStopReader() {
  if (!port.reader.joinable()) return;
  uint8_t stop = 1;
  while (write(port.stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  port.reader.join();
  close(port.stopPipe[0]);
  close(port.stopPipe[1]);
}

bool CommsReaderRunning() { return port.reader.joinable(); }

void CommsSetByteHook(CommsByteHook hook) { port.hook.store(hook); }

bool CommsPurgeInput() { return Succeeded(port.handle >= 0 && tcflush(port.handle, TCIFLUSH) == 0); }

bool CommsSetDtr(bool on) {
  int dtr = TIOCM_DTR;
  return Succeeded(port.handle >= 0 && ioctl(port.handle, on ? TIOCMBIS : TIOCMBIC, &dtr) == 0);
}

bool CommsModemStatus(uint32_t* bits) {
  int lines = 0;
  if (!Succeeded(port.handle >= 0 && ioctl(port.handle, TIOCMGET, &lines) == 0)) return false;
  struct Line {
    int line;
    uint32_t bit;
  };
  static constexpr Line kLines[] = {{TIOCM_CTS, 0x10}, {TIOCM_DSR, 0x20}, {TIOCM_RNG, 0x40}, {TIOCM_CAR, 0x80}};
  *bits = 0;
  for (const Line& line : kLines) {
    if (lines & line.line) *bits |= line.bit;
  }
  return true;
}

void CommsClose() {
  if (port.handle < 0) return;
  CommsStopReader();
  close(port.handle);
  port.handle = -1;
}

ProCon* CommsQueue() { return port.queue.load(); }
