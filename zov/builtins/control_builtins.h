// Child controls for scripts: making and destroying them, finding them by id, the focus,
// the rich-edit builtins, and qfk, the listing of what a window's display list holds.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// A control value: the control's window.
struct ControlValue : Value {
  uint32_t hwnd;
};

RV CreateControlNode(Operand* operand, Operand*);
RV DestroyControlNode(Operand* operand, Operand*);
RV GetControlNode(Operand* operand, Operand*);
RV GetIdNode(Operand* operand, Operand*);
RV GetFocusNode(Operand* operand, Operand*);
RV ColumnWidthNode(Operand* operand, Operand*);
RV QfkNode(Operand* operand, Operand*);
RV GetRichTextNode(Operand* operand, Operand*);
RV PutRichTextNode(Operand* operand, Operand*);
RV RichPositionNode(Operand* operand, Operand*);
RV SetRichFontNode(Operand* operand, Operand*);
RV GetRichFontNode(Operand* operand, Operand*);
RV SetRichParaNode(Operand* operand, Operand*);

// A printed control value shows the control.
void RegisterControlValuePrinter();
