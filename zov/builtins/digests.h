// Digests and money rounding: md5, sha256 (HMAC-SHA256 keyed by a byte value) and rc.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV Md5Node(Operand* operand, Operand*);
RV Sha256Node(Operand* operand, Operand*);
RV RcNode(Operand* operand, Operand*);
