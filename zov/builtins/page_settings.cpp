// The current window's page size and default link. The page size decides the page cells
// the display list is kept in, the pages printed and the pages of a PDF; the link is given
// to each text item added after it.
#include "zov/builtins/page_settings.h"

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/output.h"
#include "zov/window/display_list.h"
#include "zov/window/win32_numbers.h"

// (width, height) in twids: every page cell takes the new size from its own left and top.
RV PageNode(Operand* operand, Operand*) {
  constexpr char kMessage[] = "page requires 2-tuple of refs";
  std::vector<RV> size = TupleArguments(operand, 2, kMessage);
  if (size[0]->type != REF_RV || size[1]->type != REF_RV) ArgumentError(operand, kMessage);
  int32_t width = IntegerOf(size[0]), height = IntegerOf(size[1]);
  OWindow* w = DrawingWindow();
  {
    DisplayLock lock(w);
    w->page_width = width;
    w->page_height = height;
    for (PageCell* cell = w->cells; cell; cell = cell->next) {
      cell->rect.right = AddInt32(cell->rect.left, width);
      cell->rect.bottom = AddInt32(cell->rect.top, height);
    }
  }
  if (OutputIsRemote()) WriteEscLine("page %d %d\n", width, height);
  return UnitValue;
}

RV GetPageNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = DrawingWindow();
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(w->page_width));
  AppendValue(t, MakeInteger(w->page_height));
  return Unprotect1(t);
}

// An empty text removes the link.
RV UrlNode(Operand* operand, Operand*) {
  auto url = Argument<STRING_RV>(operand, "url");
  DrawingWindow()->link_url = url.data();
  return UnitValue;
}
