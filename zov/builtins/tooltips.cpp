// The tooltip builtin fills the current window's tooltip table; the window thread shows an
// entry's tip while the mouse rests on an item of its mouse id.
#include "zov/builtins/tooltips.h"

#include <string>
#include <vector>

#include "platform/gdi/picture_library.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/image_values.h"
#include "zov/core/eval.h"
#include "zov/window/owindow.h"
#include "zov/window/tooltip_table.h"

namespace {

std::string TextOf(RV string) { return std::string(StringText(string), static_cast<size_t>(StringLength(string))); }

// The tip content of a tuple (id, text[, title[, image]]), its elements checked in order.
TipContent ContentOf(Operand* operand, const std::vector<RV>& e) {
  if (e[1]->type != STRING_RV) ArgumentError(operand, "tooltip requires 2nd argument be a string");
  if (e.size() > 2 && e[2]->type != STRING_RV) ArgumentError(operand, "tooltip requires 3rd argument be a string");
  if (e.size() > 3 && !IsImageType(e[3]->type)) ArgumentError(operand, "tooltip requires 4th argument be an image");
  TipContent content;
  content.text = TextOf(e[1]);
  if (e.size() > 2) content.title = TextOf(e[2]);
  if (e.size() > 3 && !ImageBytes(e[3]).empty()) {
    // A picture the library cannot read gives the tip no picture.
    if (platform::PictureHandle picture = platform::PLMemoryToBitmap(ImageBytes(e[3]))) {
      content.picture = std::shared_ptr<const platform::PictureImage>(picture.release(), platform::PictureImageRelease());
    }
  }
  return content;
}

}  // namespace

RV TooltipNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  OWindow* w = DrawingWindow();
  if (value->type == REF_RV) {
    int32_t id = IntegerOf(value);
    if (id != 0) SetTooltip(MakeTooltipTable(w), id, w, TipContent{});
    else if (AvlTree* table = TooltipTable(w)) AvlEmpty(table);
    return UnitValue;
  }
  if (value->type != TUPLE_RV) ArgumentError(operand, "tooltip requires tuple or ref");
  int32_t order = AsTuple(value)->order;
  if (order < 2 || order > 4) ArgumentError(operand, "tooltip requires tuple of order 2, 3 or 4");
  std::vector<RV> elements = TupleElements(value);
  if (elements[0]->type != REF_RV || IntegerOf(elements[0]) == 0) {
    ArgumentError(operand, "tooltip requires 1st argument be a non-zero ref");
  }
  int32_t id = IntegerOf(elements[0]);
  SetTooltip(MakeTooltipTable(w), id, w, ContentOf(operand, elements));
  return UnitValue;
}
