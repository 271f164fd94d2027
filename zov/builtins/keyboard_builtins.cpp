// The keyboard and event builtins act on the current window; the window thread fills the
// queues they read.
#include "zov/builtins/keyboard_builtins.h"

#include "common/failure.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/input_queues.h"
#include "zov/window/keyboard.h"
#include "zov/window/window_timers.h"
#include "zov/window/windows.h"

namespace {

constexpr uint8_t kEscape = 27;
// The timers of the window itself, which a script may not set.
constexpr int32_t kWindowTimers[] = {105, 106};

// What getanyinput answers with.
enum : int32_t { kKeyInput = 0, kMouseInput = 1, kCommandInput = 2, kResizeInput = 3 };

// The explicit length of 1 makes even a zero byte come out as a one-character string instead of an
// empty one.
RV Character(uint8_t c) {
  char text = static_cast<char>(c);
  return MakeStringN(&text, 1);
}

// Builds the (kind, data) pair getanyinput returns, for example (1, (id, code, x, y, modifier))
// for a mouse record. Both values stay protected while the elements are made and appended; Pop
// releases data and Unprotect1 the tuple, so the two pairs must stay balanced.
RV KindAndData(int32_t kind, RV data) {
  RV tuple = Protect(MakeTuple());
  Protect(data);
  AppendValue(tuple, MakeInteger(kind));
  AppendValue(tuple, data);
  Pop();
  return Unprotect1(tuple);
}

// Scripts pick these fields by position, so the order id, code, x, y, modifier is part of the
// builtin's interface.
RV MouseRecordTuple(const MouseRecord& record) {
  RV tuple = Protect(MakeTuple());
  for (int32_t value : {record.id, record.code, record.x, record.y, record.modifier}) AppendValue(tuple, MakeInteger(value));
  return Unprotect1(tuple);
}

// An escape sequence waits: more than two bytes, the first of them ESC.
bool EscapeWaits(const std::string& keys) { return keys.size() > 2 && static_cast<uint8_t>(keys[0]) == kEscape; }

}  // namespace

// An empty tuple counts as nil. For an integer only the type matters, not the number: 0 and 7 both
// select the top-level window above the current one.
OWindow* QueueWindowOf(Operand* operand, const char* message) {
  RV selector = EvalOperand(operand);
  bool nil = selector->type == TUPLE_RV && AsTuple(selector)->order == 0;
  if (!nil && selector->type != REF_RV) ArgumentError(operand, message);
  OWindow* w = DrawingWindow();
  return nil ? w : TopLevelWindow(w);
}

RV KbNode(Operand* operand, Operand*) { return Character(TakeKey(QueueWindowOf(operand, "kb requires nil or ref"))); }

// The count is in bytes, not key presses: a waiting three-byte escape sequence adds 3.
RV KbTrafficNode(Operand* operand, Operand*) {
  return MakeInteger(QueuedBytes(QueueWindowOf(operand, "kbtraffic requires nil or ref")->keyboard_queue));
}

// Three bytes are enough to peek at, since EscapeWaits needs more than two. A lone Escape key
// therefore answers 0, and nothing leaves the queue.
RV KbEscNode(Operand*, Operand*) { return MakeInteger(EscapeWaits(PeekKeys(DrawingWindow(), 3)) ? 1 : 0); }

RV PeekKbNode(Operand*, Operand*) {
  std::string next = PeekKeys(DrawingWindow(), 1);
  return MakeStringN(next.data(), static_cast<int32_t>(next.size()));
}

// Gives the two bytes after the ESC and leaves the queue as it was: waiting bytes 27, 91, 65 read
// as "[A". Anything that is not such a sequence gives the empty string.
RV PeekEscNode(Operand*, Operand*) {
  std::string keys = PeekKeys(DrawingWindow(), 3);
  if (!EscapeWaits(keys)) return MakeString("");
  return MakeStringN(keys.data() + 1, 2);
}

// The first of keyboard, mouse, command and resize input, in that order when several wait.
// A queue's count taken by the wait is given back before its values are taken.
RV GetAnyInputNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = DrawingWindow();
  // The order here must match the k...Input enum, because the index the wait returns is used
  // directly as the kind.
  platform::Waitable* inputs[] = {w->keyboard_queue->consem, w->mouse_queue->consem, w->command_queue->consem,
                                  &w->input_semaphore};
  const uint32_t woke = platform::WaitForAny(inputs, platform::kInfinite);
  switch (woke) {
    case kKeyInput:
      SemSignal(w->keyboard_queue->consem);
      return KindAndData(kKeyInput, Character(TakeKey(w)));
    case kMouseInput:
      SemSignal(w->mouse_queue->consem);
      return KindAndData(kMouseInput, MouseRecordTuple(TakeMouseRecord(w)));
    case kCommandInput:
      SemSignal(w->command_queue->consem);
      return KindAndData(kCommandInput, MakeInteger(TakeCommand(w)));
    case kResizeInput:
      // Resize has no queue behind its semaphore, so the wait has already used up the signal; the
      // 0 only fills the data place.
      return KindAndData(kResizeInput, MakeInteger(0));
    default:
      ExecError("%s line %d, GetAnyInput: WaitForMultipleObjects failed with %s", operand->file, operand->line,
                LastErrorName());
  }
}

// A resize not yet taken by getanyinput is dropped.
RV WmSizeTrafficNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = DrawingWindow();
  // The clearing is done by the window's own message handler, and SendMessage returns only once
  // that has answered. Without a window handle the result is 0.
  return MakeInteger(w->hwnd ? static_cast<int32_t>(platform::SendMessage(w->hwnd, kMsgClearResizeSignal, 0, 0)) : 0);
}

RV ShiftedNode(Operand*, Operand*) { return MakeInteger(ShiftFlag()); }

RV FocusedNode(Operand*, Operand*) { return MakeInteger(DrawingWindow()->focused); }

RV TimerNode(Operand* operand, Operand*) {
  std::vector<RV> elements = TupleArguments(operand, 2, "timer requires tuple of order 2 in format (c, t)");
  if (elements[0]->type != REF_RV || elements[1]->type != REF_RV) ArgumentError(operand, "timer both arguements to be refs");
  const int32_t id = IntegerOf(elements[0]);
  // The check comes before SetScriptTimer, so an id of 105 or 106 ends the run with the window's
  // own timers untouched.
  for (int32_t own : kWindowTimers) {
    if (id == own)
      ExecError("%s line %d, timer can be equal to %d or %d", operand->file, operand->line, kWindowTimers[0],
                kWindowTimers[1]);
  }
  SetScriptTimer(DrawingWindow(), id, IntegerOf(elements[1]));
  return UnitValue;
}

RV ExitInNode(Operand* operand, Operand*) {
  SetExitCountdown(DrawingWindow(), IntegerArgument(operand, "exitin expects a ref"));
  return UnitValue;
}
