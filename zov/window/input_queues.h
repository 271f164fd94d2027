// The window's input queues as the window thread fills them and the script's builtins read
// them: typed characters, mouse records and commands. Producers of several values keep one
// record together; the interpreter thread is the only consumer.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "zov/window/owindow.h"

// One mouse report: the item's id, the event code, the point in twids and the modifier.
struct MouseRecord {
  int32_t id;
  int32_t code;
  int32_t x;
  int32_t y;
  int32_t modifier;
  bool operator==(const MouseRecord&) const = default;
};

// Window thread side. Each call blocks while the queue is full.
void QueueKey(OWindow* w, uint8_t character);
void QueueMouseRecord(OWindow* w, const MouseRecord& record);
// The values of one report, kept together against other producers.
void QueueCommand(OWindow* w, std::initializer_list<int32_t> values);

// Interpreter side. Each call waits until the queue holds what it takes.
uint8_t TakeKey(OWindow* w);
// The next keys waiting (at most `count`), left in the queue; never blocks.
std::string PeekKeys(OWindow* w, int32_t count);
MouseRecord TakeMouseRecord(OWindow* w);
int32_t TakeCommand(OWindow* w);

// Bytes waiting in a queue (4 per command value, 20 per mouse record); never blocks.
int32_t QueuedBytes(const ProCon* queue);

// Leaves the input semaphore unsignalled, so a resize not yet taken is dropped.
void ClearResizeSignal(OWindow* w);
