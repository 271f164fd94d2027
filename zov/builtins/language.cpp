// Language builtins. assert only checks while the script defines the manifest DEBUG;
// lookup finds a variable by name in the environment the call runs in.
#include "zov/builtins/language.h"

#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/symbols.h"

RV AssertNode(Operand* operand, Operand*) {
  RV condition = EvalOperand(operand);
  if (condition->type != REF_RV) ExecError("%s line %d, assert requires ret", operand->file, operand->line);
  if (IntegerOf(condition) == 0 && IsManifest("DEBUG"))
    ExecError("%s line %d, Assertion Failed", operand->file, operand->line);
  return UnitValue;
}

RV ExeErrNode(Operand* operand, Operand*) {
  const char* text = Argument<STRING_RV>(operand, "exeerr").data();
  ExecError("%s line %d, exeerr - Software Trap - %s", operand->file, operand->line, text);
}

// The type error names "filesize": scripts and their error logs have always seen it so.
RV ManifestNode(Operand* operand, Operand*) {
  return MakeInteger(ManifestValue(Argument<STRING_RV>(operand, "filesize").data()));
}

RV LineNumberNode(Operand* operand, Operand*) { return MakeInteger(operand->line); }

RV GulpNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return UnitValue;
}

RV U2bNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  return value->type == UNDEF_RV ? MakeString("") : value;
}

// An unknown or unbound name gives a cell of its own, so assigning to it changes nothing.
RV LookupNode(Operand* operand, Operand*) {
  RV name = EvalOperand(operand);
  if (name->type != STRING_RV) ExecError("%s line %d, lookup requires string", operand->file, operand->line);
  if (Symbol* symbol = FindSymbol(StringText(name), false))
    if (Binding* binding = FindBinding(symbol)) return HandOutCell(binding);
  return MakeLv(MakeTuple());
}
