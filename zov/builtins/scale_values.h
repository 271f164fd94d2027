// scale and abscale: the factors printed pictures are drawn at, multiplied into the window's
// image scale or set as it.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ScaleNode(Operand* operand, Operand*);
RV AbscaleNode(Operand* operand, Operand*);
