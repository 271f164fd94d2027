// The dialog builtins: the open and save dialogs, the folder browser, the font dialog and
// message boxes, over the current window.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV OpenBrowseWindowNode(Operand* operand, Operand*);
RV GetSaveFileNameNode(Operand* operand, Operand*);
RV BrowseForFolderNode(Operand* operand, Operand*);
RV ChooseFontNode(Operand* operand, Operand*);
RV MessageBoxNode(Operand* operand, Operand*);
RV AskNode(Operand* operand, Operand*);
