// The serial port on pseudo-terminal pairs: the port opened by its COM name through the
// port table (the terminal's far end), the test holding the near end as the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/serial.h"
#include "common/serialmode.h"

namespace {

struct PseudoTerminal {
  int device = -1;  // the near end, standing for the device on the line
  std::string far;  // the far end, which the port table names
  PseudoTerminal() {
    device = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(device);
    unlockpt(device);
    far = ptsname(device);
  }
  // The far end's settings (asked through the near end, as the far end is held exclusively).
  termios Mode() const {
    termios mode{};
    tcgetattr(device, &mode);
    return mode;
  }
  // Bytes the port wrote, waiting up to a second for the first and reading until `count`.
  std::string Written(size_t count) const {
    std::string got;
    char chunk[4096];
    while (got.size() < count) {
      pollfd wait{device, POLLIN, 0};
      if (poll(&wait, 1, 1000) <= 0) break;
      ssize_t n = read(device, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }
  bool NothingWritten() const {
    pollfd wait{device, POLLIN, 0};
    return poll(&wait, 1, 100) == 0;
  }
};

// The table is read once per process, so both ports are in it before the first open.
PseudoTerminal& Com1() {
  static PseudoTerminal* com1 = new PseudoTerminal;
  return *com1;
}
PseudoTerminal& Scale() {
  static PseudoTerminal* scale = new PseudoTerminal;
  return *scale;
}
const bool table = [] {
  std::string ports = "COM1=" + Com1().far + ";SCALE=" + Scale().far;
  return setenv("TARVO_SERIAL_PORTS", ports.c_str(), 1) == 0;
}();

TEST(Serial, LineModesForEachSettingsLetter) {
  struct Case {
    const char* port;
    char settings;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARODD and CMSPAR as set
    bool handshake;
  };
  const Case cases[] = {
      {"COM1", 'E', CS7, PARENB, true},
      {"COM1", 'O', CS7, PARENB | PARODD, true},
      {"com2", 'M', CS7, PARENB | CMSPAR | PARODD, true},
      {"COM1", 'S', CS7, PARENB | CMSPAR, true},
      {"SCALE", 'N', CS8, 0, false},
      {"SCALE", 'e', CS8, 0, false},
  };
  for (const Case& c : cases) {
    termios mode{};
    mode.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
    mode.c_iflag = ICRNL | INPCK;
    mode.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(CommsLineMode(mode, c.port, 9600, c.settings));
    EXPECT_EQ(mode.c_cflag & CSIZE, c.size) << c.settings;
    EXPECT_EQ(mode.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.settings;
    EXPECT_FALSE(mode.c_cflag & CSTOPB) << c.settings;
    EXPECT_EQ((mode.c_cflag & CRTSCTS) != 0, c.handshake) << c.port;
    EXPECT_EQ(mode.c_iflag & (ICRNL | INPCK | IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF)) << c.settings;
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << c.settings;
    EXPECT_EQ(cfgetospeed(&mode), B9600);
  }
  termios mode{};
  cfsetospeed(&mode, B4800);
  EXPECT_FALSE(CommsLineMode(mode, "COM1", 12345, 'N'));
  EXPECT_EQ(cfgetospeed(&mode), B4800);
}

// A pseudo-terminal keeps the rate and the flow control it is given, but is always 8 bits
// without parity: the data bits and parity are seen in the table above.
TEST(Serial, AComPortAt9600EvenHasThoseSettingsAndItsBytesReachTheQueue) {
  ASSERT_EQ(CommsOpen("COM1", 9600, 'E'), 1);
  termios mode = Com1().Mode();
  EXPECT_EQ(cfgetospeed(&mode), B9600);
  EXPECT_EQ(cfgetispeed(&mode), B9600);
  EXPECT_FALSE(mode.c_cflag & CSTOPB);
  EXPECT_TRUE(mode.c_cflag & CRTSCTS);
  EXPECT_TRUE(mode.c_iflag & IXON);
  EXPECT_TRUE(mode.c_iflag & IXOFF);
  EXPECT_EQ(mode.c_cc[VSTART], 17);
  EXPECT_EQ(mode.c_cc[VSTOP], 19);
  EXPECT_FALSE(mode.c_lflag & ICANON);

  // A second open while the port is open changes nothing.
  EXPECT_EQ(CommsOpen("SCALE", 1200, 'N'), 1);
  termios again = Com1().Mode();
  EXPECT_EQ(cfgetospeed(&again), B9600);
  EXPECT_TRUE(again.c_cflag & CRTSCTS);

  ASSERT_EQ(write(Com1().device, "ABC\n", 4), 4);
  ProCon* queue = CommsQueue();
  for (int i = 0; i < 500 && std::atomic_ref<int32_t>(queue->count).load() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(queue->count, 4);
  EXPECT_EQ(queue->newlineCount, 1);
  std::string got;
  for (int i = 0; i < 4; ++i) got += static_cast<char>(Consume(queue));
  EXPECT_EQ(got, "ABC\n");

  // The output buffer holds 2048 bytes: the 2049th put writes them, the flush the last.
  for (int i = 0; i < 2048; ++i) CommsPutc(static_cast<uint8_t>('a' + i % 26));
  EXPECT_TRUE(Com1().NothingWritten());
  CommsPutc('!');
  std::string first = Com1().Written(2048);
  EXPECT_EQ(first.size(), 2048u);
  EXPECT_EQ(first.substr(0, 3), "abc");
  EXPECT_TRUE(Com1().NothingWritten());
  CommsFlush();
  EXPECT_EQ(Com1().Written(1), "!");

  CommsClose();
}

TEST(Serial, AnotherPortKeepsItsRateAtZeroWithoutHandshakingAndClosingKeepsTheQueue) {
  termios start = Scale().Mode();
  cfsetispeed(&start, B19200);
  cfsetospeed(&start, B19200);
  start.c_cflag |= CRTSCTS;
  ASSERT_EQ(tcsetattr(Scale().device, TCSANOW, &start), 0);

  ASSERT_EQ(CommsOpen("SCALE", 0, 'N'), 1);
  termios mode = Scale().Mode();
  EXPECT_EQ(cfgetospeed(&mode), B19200);
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(mode.c_cflag & PARENB);
  EXPECT_FALSE(mode.c_cflag & CRTSCTS);

  // More than the queue holds: the reader fills it and waits for room.
  std::string bytes(11000, 'x');
  bytes[0] = '7';
  ASSERT_EQ(write(Scale().device, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ProCon* queue = CommsQueue();
  for (int i = 0; i < 500 && std::atomic_ref<int32_t>(queue->count).load() < queue->ringSize; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The reader stops when asked, even while it waits for room; what it queued stays.
  CommsClose();
  EXPECT_EQ(queue->count, queue->ringSize);
  EXPECT_EQ(Consume(queue), '7');
  EXPECT_EQ(CommsQueue(), queue);
}

TEST(Serial, APortThatCannotBeOpenedGivesZero) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(CommsOpen("COM7", 9600, 'N'), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("?CreateFile \\\\.\\COM7:"), std::string::npos) << said;
}

}  // namespace
