// The background graphic's builtins and the shape tests scripts use with its zones.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV GraphicNode(Operand* operand, Operand*);
RV InvalidateReactiveNode(Operand* operand, Operand*);
RV PointInNode(Operand* operand, Operand*);
RV IntersectRectNode(Operand* operand, Operand*);
