// The keyboard and event builtins: reading and peeking at the typed characters the window
// thread queued, waiting for the first input of any kind, the Shift and focus states, and
// the script's own timers and exit countdown.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"
#include "zov/window/owindow.h"

RV KbNode(Operand* operand, Operand*);
RV KbTrafficNode(Operand* operand, Operand*);
RV KbEscNode(Operand* operand, Operand*);
RV PeekKbNode(Operand* operand, Operand*);
RV PeekEscNode(Operand* operand, Operand*);
RV GetAnyInputNode(Operand* operand, Operand*);
RV WmSizeTrafficNode(Operand* operand, Operand*);
RV ShiftedNode(Operand* operand, Operand*);
RV FocusedNode(Operand* operand, Operand*);
RV TimerNode(Operand* operand, Operand*);
RV ExitInNode(Operand* operand, Operand*);

// The window whose queue a builtin taking nil or an integer reads: the current window for
// nil, its top-level window for an integer; any other operand ends the run with message.
OWindow* QueueWindowOf(Operand* operand, const char* message);
