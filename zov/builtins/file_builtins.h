// The file and folder builtins: copying, moving, deleting and version-checking files, their
// attributes and sizes, listing and making folders, the current folder, special folders and
// drives. System failures come back as the Windows error name, never as run-time errors.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV FileCopyNode(Operand* operand, Operand*);
RV MoveFileNode(Operand* operand, Operand*);
RV InstallFileNode(Operand* operand, Operand*);
RV FileDeleteNode(Operand* operand, Operand*);
RV FileAttributesNode(Operand* operand, Operand*);
RV FileSizeNode(Operand* operand, Operand*);
RV FileNameTypeNode(Operand* operand, Operand*);
RV GleNode(Operand* operand, Operand*);

RV DirListNode(Operand* operand, Operand*);
RV CreateDirNode(Operand* operand, Operand*);
RV DeleteDirNode(Operand* operand, Operand*);
RV GetCurDirNode(Operand* operand, Operand*);
RV SetCurDirNode(Operand* operand, Operand*);
RV GetSpecialPathNode(Operand* operand, Operand*);
RV GetSystemDrivesNode(Operand* operand, Operand*);
