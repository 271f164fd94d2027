// Producing and consuming the window's input queues.
#include "zov/window/input_queues.h"

#include <atomic>

void QueueKey(OWindow* w, uint8_t character) { Produce(w->keyboard_queue, character); }

void QueueMouseRecord(OWindow* w, const MouseRecord& record) {
  SemWait(w->mouse_queue->excsem);
  for (int32_t value : {record.id, record.code, record.x, record.y, record.modifier}) ProduceInt(w->mouse_queue, value);
  SemSignal(w->mouse_queue->excsem);
}

void QueueCommand(OWindow* w, std::initializer_list<int32_t> values) {
  SemWait(w->command_queue->excsem);
  for (int32_t value : values) ProduceInt(w->command_queue, value);
  SemSignal(w->command_queue->excsem);
}

uint8_t TakeKey(OWindow* w) { return Consume(w->keyboard_queue); }

std::string PeekKeys(OWindow* w, int32_t count) { return PeekQueued(w->keyboard_queue, count); }

// The consumer does not take the record lock: a producer holds it while it writes a record,
// and waiting on it for a record not yet there would stop that producer.
MouseRecord TakeMouseRecord(OWindow* w) {
  MouseRecord record;
  record.id = ConsumeInt(w->mouse_queue);
  record.code = ConsumeInt(w->mouse_queue);
  record.x = ConsumeInt(w->mouse_queue);
  record.y = ConsumeInt(w->mouse_queue);
  record.modifier = ConsumeInt(w->mouse_queue);
  return record;
}

int32_t TakeCommand(OWindow* w) { return ConsumeInt(w->command_queue); }

int32_t QueuedBytes(const ProCon* queue) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(queue->count)).load(std::memory_order_relaxed);
}

void ClearResizeSignal(OWindow* w) { platform::WaitFor(w->input_semaphore, 0); }
