// choosecolor ((r, g, b), custom colours): the dialog opens with the colour and up to 16
// custom colours (the rest white); OK gives the chosen colour and the custom colours that
// are neither white nor black, Cancel gives the operand back unchanged.
#include "zov/builtins/choose_colour.h"

#include "platform/window/colour_dialog.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/window/owindow.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }

bool IsColourTuple(RV v) {
  if (v->type != TUPLE_RV || AsTuple(v)->order != 3) return false;
  for (int32_t i = 0; i < 3; ++i)
    if (Element(v, i)->type != REF_RV) return false;
  return true;
}

// The colour from the low byte of each element.
uint32_t ColourOf(RV tuple) {
  return (static_cast<uint32_t>(IntegerOf(Element(tuple, 0))) & 0xFF) |
         ((static_cast<uint32_t>(IntegerOf(Element(tuple, 1))) & 0xFF) << 8) |
         ((static_cast<uint32_t>(IntegerOf(Element(tuple, 2))) & 0xFF) << 16);
}

RV ColourTuple(uint32_t colour) {
  RV t = Protect(MakeTuple());
  for (int32_t shift : {0, 8, 16}) AppendValue(t, MakeInteger(static_cast<int32_t>((colour >> shift) & 0xFF)));
  return Unprotect1(t);
}

}  // namespace

RV ChooseColorNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) ArgumentError(operand, "choosecolor requires tuple of order 2");
  RV initial = Element(v, 0), custom = Element(v, 1);
  if (!IsColourTuple(initial)) ArgumentError(operand, "choosecolor requires (R,G,B) as 1st arg");
  if (custom->type != TUPLE_RV) ArgumentError(operand, "choosecolor requires tuple as 2nd arg");
  platform::ColourChoice choice;
  choice.colour = ColourOf(initial);
  choice.custom.fill(kWhite);
  // The dialog's table holds 16 colours; further ones are checked but not shown.
  for (int32_t i = 0; i < AsTuple(custom)->order; ++i) {
    RV entry = Element(custom, i);
    if (!IsColourTuple(entry)) ArgumentError(operand, "choosecolor requires (R,G,B)'s in 2nd arg");
    if (i < static_cast<int32_t>(choice.custom.size())) choice.custom[static_cast<size_t>(i)] = ColourOf(entry);
  }
  if (!platform::ChooseColour(DrawingWindow()->hwnd, choice)) return v;

  RV result = Protect(MakeTuple());
  AppendValue(result, ColourTuple(choice.colour));
  RV kept = Protect(MakeTuple());
  for (uint32_t colour : choice.custom)
    if (colour != kWhite && colour != 0) AppendValue(kept, ColourTuple(colour));
  AppendValue(result, kept);
  Unprotect1(kept);
  return Unprotect1(result);
}
