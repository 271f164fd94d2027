// The mouse and report builtins act on the current window; the window thread makes what
// they read.
#include "zov/builtins/mouse_builtins.h"

#include <atomic>

#include "platform/window/mouse.h"
#include "platform/window/window.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/keyboard_builtins.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/window/input_queues.h"
#include "zov/window/owindow.h"
#include "zov/window/window_timers.h"

namespace {

// The member pointer picks which command of the window is set, so four builtins share this body.
// The fields are atomic because the window thread reads them while scripts run.
RV StoreCommand(Operand* operand, const char* name, std::atomic<int32_t> OWindow::*command) {
  DrawingWindow()->*command = Argument<REF_RV>(operand, name);
  return UnitValue;
}

// The tuple stays protected while the two integers are allocated and appended.
RV Pair(int32_t a, int32_t b) {
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, MakeInteger(a));
  AppendValue(tuple, MakeInteger(b));
  return Unprotect1(tuple);
}

}  // namespace

RV MouseActiveNode(Operand* operand, Operand*) {
  int32_t id = IntegerArgument(operand, "mouseactive requires ref rv");
  OWindow* w = DrawingWindow();
  // A child window starts without timers; the hover needs its 100 ms tick.
  if ((w->flags & kWfChild) && w->hwnd) platform::SendMessage(w->hwnd, kMsgStartTickTimer, 0, 0);
  // Stored after the timer message has gone out, so a child window is asked for its tick before
  // the hover is switched on.
  w->mouse_id = id;
  return UnitValue;
}

RV CaptureNode(Operand* operand, Operand*) {
  // The same field that rubberband sets, so the later of the two calls decides the id. The capture
  // flag is left alone here.
  DrawingWindow()->capture_id = IntegerArgument(operand, "capture requires ref rv");
  return UnitValue;
}

// A nonzero id sets both the capture id and the flag. Zero clears both and also resets the band,
// so no old rectangle is left over for the next use.
RV RubberBandNode(Operand* operand, Operand*) {
  int32_t id = IntegerArgument(operand, "rubberband requires ref rv");
  OWindow* w = DrawingWindow();
  w->capture_id = id;
  if (id != 0) {
    w->flags |= kWfCaptureFlag;
    return UnitValue;
  }
  w->flags &= ~kWfCaptureFlag;
  w->rubber_band = {};
  return UnitValue;
}

RV MouseMoveNode(Operand* operand, Operand*) {
  DrawingWindow()->mouse_move_command = IntegerArgument(operand, "mousemove requires ref rv");
  return UnitValue;
}

RV MouseUpNode(Operand* operand, Operand*) { return StoreCommand(operand, "mouseup", &OWindow::mouse_up_command); }
RV ScrollEventNode(Operand* operand, Operand*) { return StoreCommand(operand, "scrollevent", &OWindow::scroll_command); }
RV MouseWheelNode(Operand* operand, Operand*) { return StoreCommand(operand, "mousewheel", &OWindow::wheel_command); }
RV SizeChangeNode(Operand* operand, Operand*) { return StoreCommand(operand, "sizechange", &OWindow::size_command); }

// Counts bytes, not records, so zero means that nothing is waiting.
RV MouseTrafficNode(Operand*, Operand*) { return MakeInteger(QueuedBytes(DrawingWindow()->mouse_queue)); }

RV MouseInNode(Operand*, Operand*) {
  // Removes the record from the queue, so each call moves on to the next one.
  MouseRecord record = TakeMouseRecord(DrawingWindow());
  RV tuple = Protect(MakeTuple());
  // Scripts read these by position, so the order is part of the builtin's contract.
  for (int32_t value : {record.id, record.code, record.x, record.y, record.modifier}) AppendValue(tuple, MakeInteger(value));
  return Unprotect1(tuple);
}

RV MouseStateNode(Operand*, Operand*) {
  // The high bit says that the button is down now; the other bits are masked off. This asks for
  // the key state directly and leaves the queue untouched.
  return MakeInteger((platform::GetAsyncKeyState(platform::VK_LBUTTON) & 0x8000) ? 1 : 0);
}

RV GetClickNode(Operand*, Operand*) {
  // Read once, so that both coordinates come from the same copy.
  const platform::Point click = DrawingWindow()->last_click;
  return Pair(click.x, click.y);
}

RV WmTrafficNode(Operand* operand, Operand*) {
  // The operand may select a window other than the current one, unlike in mousetraffic. The answer
  // is again in bytes.
  return MakeInteger(QueuedBytes(QueueWindowOf(operand, "wmtraffic requires nil or ref")->command_queue));
}
