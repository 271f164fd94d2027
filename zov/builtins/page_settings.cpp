// The current window's page size, print aspect and default link. The page size decides the
// page cells the display list is kept in, the pages printed and the pages of a PDF; the
// print aspect scales printed fonts; the link is given to each text item added after it.
#include "zov/builtins/page_settings.h"

#include <utility>
#include <vector>

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/output.h"
#include "zov/window/display_list.h"
#include "zov/window/win32_numbers.h"

namespace {

// The operand's two integers; ends the run with the message for anything else.
std::pair<int32_t, int32_t> IntegerPair(Operand* operand, const char* message) {
  std::vector<RV> pair = TupleArguments(operand, 2, message);
  if (pair[0]->type != REF_RV || pair[1]->type != REF_RV) ArgumentError(operand, message);
  return {IntegerOf(pair[0]), IntegerOf(pair[1])};
}

}  // namespace

// (width, height) in twids: every page cell takes the new size from its own left and top.
RV PageNode(Operand* operand, Operand*) {
  auto [width, height] = IntegerPair(operand, "page requires 2-tuple of refs");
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

// (x, y): the proportions fonts are made in when the window is printed.
RV PrintAspectNode(Operand* operand, Operand*) {
  auto [x, y] = IntegerPair(operand, "printaspect requires 2-tuple of refs");
  OWindow* w = DrawingWindow();
  {
    DisplayLock lock(w);
    w->print_aspect_x = x;
    w->print_aspect_y = y;
  }
  if (OutputIsRemote()) WriteEscLine("printaspect %d %d\n", x, y);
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
