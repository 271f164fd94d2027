// Taking rich text (RTF) apart into nested groups of text runs and control words.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// Groups nested deeper than this make the whole text read as the empty tuple.
constexpr int32_t kRtfNestingLimit = 1000;

RV RtfNode(Operand* operand, Operand*);
