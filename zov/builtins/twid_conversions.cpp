// Twid and pixel conversions at the current output window's resolution and zoom, and the
// screen rectangle of a window in twids, for scripts that lay out windows.
#include "zov/builtins/twid_conversions.h"

#include "platform/window/window.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/twids.h"

namespace {

RV Convert(Operand* operand, const char* message, int32_t (*convert)(const OWindow*, int32_t)) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) ExecError("%s line %d, %s", operand->file, operand->line, message);
  return MakeInteger(convert(DrawingWindow(), IntegerOf(v)));
}

}  // namespace

RV Tw2xNode(Operand* operand, Operand*) { return Convert(operand, "tw2x requires ref", TwidsToPixelsX); }
RV Tw2yNode(Operand* operand, Operand*) { return Convert(operand, "tw2y requires ref", TwidsToPixelsY); }
RV X2twNode(Operand* operand, Operand*) { return Convert(operand, "x2tw requires ref", PixelsToTwidsX); }
RV Y2twNode(Operand* operand, Operand*) { return Convert(operand, "y2tw requires ref", PixelsToTwidsY); }

// A non-zero integer names a window by its handle; 0 the outermost window of the current
// output window; anything else the current output window itself.
RV GetWSizeNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  OWindow* w = DrawingWindow();
  platform::HWND hwnd = w->hwnd;
  if (v->type == REF_RV && IntegerOf(v) != 0) {
    hwnd = static_cast<platform::HWND>(IntegerOf(v));
  } else if (v->type == REF_RV) {
    OWindow* outermost = w;
    while (outermost->parent != nullptr) outermost = outermost->parent;
    hwnd = outermost->hwnd;
  }
  platform::Rect rect;
  platform::GetWindowRect(hwnd, &rect);
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, MakeInteger(PixelsToTwidsX(w, rect.left)));
  AppendValue(tuple, MakeInteger(PixelsToTwidsY(w, rect.top)));
  AppendValue(tuple, MakeInteger(PixelsToTwidsX(w, rect.right)));
  AppendValue(tuple, MakeInteger(PixelsToTwidsY(w, rect.bottom)));
  return Unprotect1(tuple);
}
