// BMP value builtins done on the bytes: newbitmap, setpixel and rotate.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"


RV NewBitmapNode(Operand* operand, Operand*);
RV SetPixelNode(Operand* operand, Operand*);
RV RotateNode(Operand* operand, Operand*);
