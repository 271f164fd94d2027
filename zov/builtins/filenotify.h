// filenotify: watches a folder for the script; each change reaches the current output
// window's command queue as the id the script gave.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV FileNotifyNode(Operand* operand, Operand*);
