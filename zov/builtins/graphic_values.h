// Graphic values: positions, shapes, pens, brushes, fonts and colours in twids and colour
// numbers. Making one does nothing; printing it to a window moves the output position,
// adds a display item or changes the window's drawing state.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

struct OWindow;

// The window whose resolution, zoom and drawing state builtins use: the current output
// window, or before the first window exists a record of its own that no screen shows.
OWindow* DrawingWindow();

// coord, absco, rect, line and ellipse: a pair of twid values.
struct PairGraphicValue : Value {
  int32_t a;
  int32_t b;
};
struct RoundRectGraphicValue : Value {
  int32_t width;
  int32_t height;
  int32_t corner;
};
// The file name follows the record, NUL-terminated.
struct BitmapGraphicValue : Value {
  int32_t width;
  int32_t height;
};
struct PenGraphicValue : Value {
  uint32_t colour;
  int32_t width;
  int32_t style;
};
struct BrushGraphicValue : Value {
  int32_t style;  // 0 solid, 1 hollow
  uint32_t colour;
  int32_t hatch;
};
// The face name follows the record, NUL-terminated.
struct FontGraphicValue : Value {
  double size;
  double width;
  uint32_t colour;
};
struct ColourGraphicValue : Value {
  uint32_t colour;
};
// count points (x, y) follow the record.
struct PolygonGraphicValue : Value {
  int32_t count;
};
struct AngleGraphicValue : Value {
  int32_t angle;
};

inline const char* BitmapFileName(const BitmapGraphicValue* v) { return reinterpret_cast<const char*>(v + 1); }
inline const char* FontFace(const FontGraphicValue* v) { return reinterpret_cast<const char*>(v + 1); }
inline int32_t* PolygonPoints(PolygonGraphicValue* v) { return reinterpret_cast<int32_t*>(v + 1); }

// Printing of graphic values into the current window; start-up registers them once.
void RegisterGraphicValuePrinters();

RV CoordNode(Operand* operand, Operand*);
RV AbscoNode(Operand* operand, Operand*);
RV RectNode(Operand* operand, Operand*);
RV EllipseNode(Operand* operand, Operand*);
RV LineNode(Operand* operand, Operand*);
RV RoundRectNode(Operand* operand, Operand*);
RV PolygonNode(Operand* operand, Operand*);
RV BitmapNode(Operand* operand, Operand*);
RV PenNode(Operand* operand, Operand*);
RV BrushNode(Operand* operand, Operand*);
RV FontNode(Operand* operand, Operand*);
RV TextColourNode(Operand* operand, Operand*);
RV FontAngleNode(Operand* operand, Operand*);
RV IndentNode(Operand* operand, Operand*);
RV JustifyNode(Operand* operand, Operand*);
RV GetJustificationNode(Operand* operand, Operand*);
RV YLineNode(Operand* operand, Operand*);
RV LeadingNode(Operand* operand, Operand*);
RV CurXNode(Operand* operand, Operand*);
RV CurYNode(Operand* operand, Operand*);
RV CurINode(Operand* operand, Operand*);
RV CurLNode(Operand* operand, Operand*);
RV LayerNode(Operand* operand, Operand*);
RV GetLayerNode(Operand* operand, Operand*);
RV UnderlineTextNode(Operand* operand, Operand*);
RV RcOffsetNode(Operand* operand, Operand*);
RV SetRopNode(Operand* operand, Operand*);
RV GradientNode(Operand* operand, Operand*);
RV TransparentNode(Operand* operand, Operand*);
RV HotColourNode(Operand* operand, Operand*);
RV GetFontNode(Operand* operand, Operand*);
RV GetTextColourNode(Operand* operand, Operand*);
RV GetPenNode(Operand* operand, Operand*);
RV GetBrushNode(Operand* operand, Operand*);
RV MenuColourNode(Operand* operand, Operand*);
RV SysColourNode(Operand* operand, Operand*);
RV BoundingRectangleNode(Operand* operand, Operand*);
RV SwitchNode(Operand* operand, Operand*);
