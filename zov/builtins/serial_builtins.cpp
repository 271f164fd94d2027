// The serial port builtins over the process's one port. Before the first open there is no
// comms queue: nothing waits and nothing is read.
#include "zov/builtins/serial_builtins.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/serial.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/eval.h"

namespace {

constexpr int32_t kLargestRead = 1024;

// The reader thread changes the count atomically, so it is read without the ring lock.
int32_t Waiting(ProCon* queue) { return std::atomic_ref<int32_t>(queue->count).load(std::memory_order_relaxed); }

// The line count changes under the ring lock only.
int32_t LinesWaiting(ProCon* queue) {
  SemWait(queue->pcmsem);
  int32_t lines = queue->newlineCount;
  SemSignal(queue->pcmsem);
  return lines;
}

}  // namespace

RV Rs232cNode(Operand* operand, Operand*) {
  std::vector<RV> values = TupleArguments(operand, 3, "rs232c requires tuple of order 3");
  if (values[0]->type != STRING_RV || values[1]->type != REF_RV || values[2]->type != STRING_RV)
    ArgumentError(operand, "rs232c expects tuple of format (string, ref, string)");
  std::string name = StringOf(values[0]);
  std::string settings = StringOf(values[2]);
  return MakeInteger(CommsOpen(name.c_str(), IntegerOf(values[1]), settings.empty() ? '\0' : settings[0]));
}

RV CloseCommsNode(Operand*, Operand*) {
  CommsClose();
  return UnitValue;
}

// Up to and including the first LF, else what waited when the call began; never waits for
// more, as the reader may be slower than the script.
RV SerialInNode(Operand*, Operand*) {
  ProCon* queue = CommsQueue();
  std::string line;
  if (queue == nullptr) return MakeString("");
  int32_t waiting = Waiting(queue);
  while (static_cast<int32_t>(line.size()) < waiting && static_cast<int32_t>(line.size()) < kLargestRead) {
    line += static_cast<char>(Consume(queue));
    if (line.back() == '\n') break;
  }
  return MakeStringN(line.data(), static_cast<int32_t>(line.size()));
}

RV SerialOutNode(Operand* operand, Operand*) {
  RV text = EvalOperand(operand);
  if (text->type != STRING_RV) ArgumentError(operand, "serialout requires string");
  const char* bytes = StringText(text);
  for (int32_t i = 0, length = StringLength(text); i < length; i++) CommsPutc(static_cast<uint8_t>(bytes[i]));
  return UnitValue;
}

RV SerialFlushNode(Operand*, Operand*) {
  CommsFlush();
  return UnitValue;
}

RV SerialTrafficNode(Operand*, Operand*) {
  ProCon* queue = CommsQueue();
  return MakeInteger(queue == nullptr ? 0 : Waiting(queue));
}

RV SerialLinesNode(Operand*, Operand*) {
  ProCon* queue = CommsQueue();
  return MakeInteger(queue == nullptr ? 0 : LinesWaiting(queue));
}
