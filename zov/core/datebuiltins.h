// Builtins that make and read date and time values and read the clock.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV DateNode(Operand* operand, Operand*);
RV TimeNode(Operand* operand, Operand*);
RV TodayNode(Operand* operand, Operand*);
RV ClockNode(Operand* operand, Operand*);
RV MillisecondsNode(Operand* operand, Operand*);
RV SystemTimeNode(Operand* operand, Operand*);
RV LocalTimeNode(Operand* operand, Operand*);
RV FileTimeNode(Operand* operand, Operand*);
RV LocalFileTimeNode(Operand* operand, Operand*);
RV TimeZoneNode(Operand* operand, Operand*);
RV AtoDateNode(Operand* operand, Operand*);
RV AtoDateCompNode(Operand* operand, Operand*);
