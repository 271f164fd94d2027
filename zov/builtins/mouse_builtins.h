// The mouse builtins: switching the window's mouse and resize reports on and off, and
// reading what the window thread queued (mouse records, the command queue's size, the last
// click).
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV MouseActiveNode(Operand* operand, Operand*);
RV CaptureNode(Operand* operand, Operand*);
RV RubberBandNode(Operand* operand, Operand*);
RV MouseMoveNode(Operand* operand, Operand*);
RV MouseUpNode(Operand* operand, Operand*);
RV ScrollEventNode(Operand* operand, Operand*);
RV MouseWheelNode(Operand* operand, Operand*);
RV SizeChangeNode(Operand* operand, Operand*);
RV MouseTrafficNode(Operand* operand, Operand*);
RV MouseInNode(Operand* operand, Operand*);
RV MouseStateNode(Operand* operand, Operand*);
RV GetClickNode(Operand* operand, Operand*);
RV WmTrafficNode(Operand* operand, Operand*);
