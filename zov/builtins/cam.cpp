// cam and cammap. The map in the argument tuple is changed in place, so every holder of
// the cam value sees the change.
#include "zov/builtins/cam.h"

#include <cstring>

#include "zov/core/camtree.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// The default bounds of a walk: every string key that begins with a printable character.
constexpr const char* kLowestBound = "";
constexpr const char* kHighestBound = "~~~~~~~~~~~~";

RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }

// Calls the lambda with (key, data) of an entry that is not removed.
void Visit(RV lambda, CamNode* node) {
  if (node->data->type == UNDEF_RV) return;
  RV pair = Protect(MakeTuple());
  AppendValue(pair, node->key);
  AppendValue(pair, node->data);
  ApplyValue(lambda, pair);
  Pop();
}

// Integer keys count as the empty text against the bounds: the lower bound lets all or
// none of them through, and none lies above the upper bound.
void WalkIntegerKeys(RV cam, RV lambda, const char* from) {
  if (strcmp(from, "") > 0) return;
  for (CamNode* node = CamSmallest(cam); node; node = CamAfter(cam, node->key)) Visit(lambda, node);
}

void WalkStringKeys(RV cam, RV lambda, const char* from, const char* to) {
  for (CamNode* node = CamStringCeiling(cam, from); node && strcmp(StringText(node->key), to) <= 0;
       node = CamAfter(cam, node->key))
    Visit(lambda, node);
}

}  // namespace

RV CamFormNode(Operand* operand, Operand*) {
  RV argument = Protect(EvalOperand(operand));
  int32_t order = argument->type == TUPLE_RV ? AsTuple(argument)->order : -1;
  if (order != 0 && order != 2 && order != 3)
    ExecError("%s line %d, Invalid type for cam, %s", operand->file, operand->line, TypeName(argument->type));
  if (order == 0) {
    Pop();
    return MakeCam();
  }
  RV cam = Element(argument, 0);
  if (cam->type != CAM_RV)
    ExecError("%s line %d, Invalid type for cam, %s", operand->file, operand->line, TypeName(cam->type));
  RV key = Element(argument, 1);
  if (order == 3)
    CamInsert(cam, key, Element(argument, 2));
  else if (key->type != UNDEF_RV)
    CamRemove(cam, key);
  Pop();
  return UnitValue;
}

RV CamMapNode(Operand* operand, Operand*) {
  RV argument = Protect(EvalOperand(operand));
  int32_t order = argument->type == TUPLE_RV ? AsTuple(argument)->order : -1;
  if (order != 2 && order != 4)
    ExecError("%s line %d, cammap requires tuple of order 2 or 4", operand->file, operand->line);
  // The argument's cells may be a script's own variables, which the lambda can assign
  // to: what the walk uses is protected on its own.
  int32_t protectedValues = 1;
  const char* from = kLowestBound;
  const char* to = kHighestBound;
  if (order == 4) {
    RV low = Element(argument, 2), high = Element(argument, 3);
    if (low->type != STRING_RV || high->type != STRING_RV)
      ExecError("%s line %d, cammap requires 3rd & 4th args to be strings", operand->file, operand->line);
    Protect(low);
    Protect(high);
    protectedValues += 2;
    from = StringText(low);
    to = StringText(high);
  }
  RV cam = Protect(Element(argument, 0));
  RV lambda = Protect(Element(argument, 1));
  protectedValues += 2;
  if (cam->type != CAM_RV || lambda->type != LAMBDA_RV)
    ExecError("%s line %d, cammap requires tuple of form (cam_rv, lambda_rv)", operand->file, operand->line);
  CamNode* root = static_cast<CamValue*>(cam)->root;
  if (root && root->key->type == REF_RV)
    WalkIntegerKeys(cam, lambda, from);
  else if (root)
    WalkStringKeys(cam, lambda, from, to);
  while (protectedValues-- > 0) Pop();
  return UnitValue;
}
