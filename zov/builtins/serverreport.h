// serverreport: the run's output goes to a report server (a viewer that listens), or this
// process listens for a viewer.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ServerReportNode(Operand* operand, Operand*);
