// The cam ordered map's builtins: cam makes, fills and empties a map; cammap walks it in
// key order between two bounds.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV CamFormNode(Operand* operand, Operand*);
RV CamMapNode(Operand* operand, Operand*);
