// The disc builtins: cd_ burns through the disc-mastering burner, shellcd_ through the
// shell's, dvd_ through the DVD burner (disc_burners.h).
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV CdBurnNode(Operand* operand, Operand*);
RV CdGetDrivesNode(Operand* operand, Operand*);
RV CdGetLastErrorNode(Operand* operand, Operand*);
RV DvdBurnNode(Operand* operand, Operand*);
RV DvdGetDrivesNode(Operand* operand, Operand*);
RV DvdGetLastErrorNode(Operand* operand, Operand*);
RV ShellCdAddFileNode(Operand* operand, Operand*);
RV ShellCdBurnNode(Operand* operand, Operand*);
RV ShellCdGetDrivesNode(Operand* operand, Operand*);
RV ShellCdGetLastErrorNode(Operand* operand, Operand*);
RV ShellCdGetStagePathNode(Operand* operand, Operand*);
