// The report's serial port and the interrupt-kills mode.
#include "reports/runtime/serialline.h"

#include <atomic>

#include "common/failure.h"
#include "common/serial.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/waitable.h"
#include "reports/runtime/output.h"

namespace {

constexpr uint8_t kControlC = 3;
constexpr uint32_t kKillDelayMs = 2000;
constexpr uint32_t kHangUpMs = 1000;

// Atomic because the report thread sets it while the serial reader thread tests it.
std::atomic<bool> interruptKills{false};
// 0 stands for no open port; opening, flushing and closing all go by it.
int32_t handle = 0;

// On the reader thread: the report is over once a Ctrl-C came in interrupt-kills mode.
void WatchForInterrupt(uint8_t byte) {
  if (byte != kControlC || !interruptKills.load()) return;
  platform::Sleep(kKillDelayMs);
  platform::ExitProcess(1);
}

// Speed and port count only while no port is open; later calls ignore them until SerialClose sets
// the handle back to 0. An open that answers 0 is tried again on the next call.
void OpenOnFirstUse(int32_t speed, const char* port) {
  if (handle != 0) return;
  // The hook is set before the port opens, so no received byte can slip past the watch.
  CommsSetByteHook(WatchForInterrupt);
  handle = CommsOpen(port, speed);
}

}  // namespace

int32_t SerialRead(int32_t speed, const char* port) {
  OpenOnFirstUse(speed, port);
  ProCon* queue = CommsQueue();
  // The report thread is the only consumer: a count above 0 cannot go before the read.
  if (queue == nullptr || std::atomic_ref<int32_t>(queue->count).load() == 0) return 0;
  return Consume(queue);
}

void SerialWrite(uint8_t byte, int32_t speed, const char* port) {
  OpenOnFirstUse(speed, port);
  CommsPutc(byte);
  CommsFlush();
}

void SerialSendPending() {
  if (handle != 0) CommsFlush();
}

// Report output goes first, because flushing it may put more bytes on the line. The first wait
// gives the line time to send them before DTR drops; the second holds DTR low long enough to be
// noticed.
void HangUp() {
  FlushOutput();
  SerialSendPending();
  platform::Sleep(kHangUpMs);
  CommsSetDtr(false);
  platform::Sleep(kHangUpMs);
  CommsSetDtr(true);
}

uint32_t ModemStatus() {
  uint32_t bits = 0;
  if (!CommsModemStatus(&bits)) FatalError("Cannot get modem status because %s", LastErrorName());
  return bits;
}

void SerialClose() {
  if (handle == 0) return;
  CommsFlush();
  // The reader stops before the purge; otherwise it could still take in bytes while the input is
  // being dropped.
  CommsStopReader();
  if (!CommsPurgeInput()) Warning("PurgeComm failed %s", LastErrorName());
  CommsClose();
  handle = 0;
}

void SerialStartReader() { CommsStartReader(); }

void SerialStopReader() {
  CommsStopReader();
  if (!CommsPurgeInput()) Warning("PurgeComm failed %s", LastErrorName());
}

// The handle is tested first, so the library is not asked about a port that was never opened.
bool SerialReaderRunning() { return handle != 0 && CommsReaderRunning(); }

int32_t SerialHandle() { return handle; }

void SetInterruptKills(bool on) { interruptKills.store(on); }
