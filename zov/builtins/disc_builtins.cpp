// The disc builtins. cd_burn and dvd_burn take the files and the burn's settings in one of
// their tuple shapes, and keep the current window in front without AutoPlay while they run.
#include "zov/builtins/disc_builtins.h"

#include <string>
#include <vector>

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/disc_burners.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"

namespace {

constexpr char kBurnShapeMessage[] = "cd_burn requires tuple";

struct BurnArguments {
  std::vector<std::string> paths;
  BurnRequest request;
};

std::string PathOf(RV path, Operand* operand) {
  if (path->type != STRING_RV) ArgumentError(operand, kBurnShapeMessage);
  return StringOf(path);
}

// The shapes: (paths), (paths, volume) or (paths, volume, simulate, progress) with a tuple
// of paths first; else every element is a path. The progress integer is written in place,
// seen by every holder of it; a shared integer result is read-only and gets none.
BurnArguments BurnArgumentsOf(RV arguments, Operand* operand) {
  if (arguments->type != TUPLE_RV) ArgumentError(operand, kBurnShapeMessage);
  BurnArguments burn;
  const int32_t order = TupleOrder(arguments);
  RV first = order > 0 ? ElementValue(arguments, 0) : nullptr;
  if (!first || first->type != TUPLE_RV || (order != 1 && order != 2 && order != 4)) {
    for (RV path : TupleElements(arguments)) burn.paths.push_back(PathOf(path, operand));
    return burn;
  }
  for (RV path : TupleElements(first)) burn.paths.push_back(PathOf(path, operand));
  if (order >= 2) burn.request.volume = PathOf(ElementValue(arguments, 1), operand);
  if (order == 4) {
    RV simulate = ElementValue(arguments, 2);
    RV progress = ElementValue(arguments, 3);
    if (simulate->type != REF_RV || progress->type != REF_RV) ArgumentError(operand, kBurnShapeMessage);
    burn.request.simulate = IntegerOf(simulate) != 0;
    if (!IsPermanentBlock(progress)) burn.request.progress = &static_cast<IntegerValue*>(progress)->integer;
  }
  return burn;
}

RV Text(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

using ClearFiles = void (*)();
using AddFile = std::string (*)(std::string_view);
using Burn = std::string (*)(const BurnRequest&);

// Stages every file afresh and burns them; the first failure is the result.
RV BurnFiles(Operand* operand, ClearFiles clear_files, AddFile add_file, Burn burn) {
  RV arguments = Protect(EvalOperand(operand));
  BurnArguments burning = BurnArgumentsOf(arguments, operand);
  SendDiscForeground(true);
  clear_files();
  std::string failure;
  for (const std::string& path : burning.paths) {
    failure = add_file(path);
    if (!failure.empty()) break;
  }
  if (failure.empty()) failure = burn(burning.request);
  SendDiscForeground(false);
  Pop();
  return Text(failure);
}

// One one-letter string for each drive letter.
RV DriveLetters(const std::string& letters) {
  RV tuple = Protect(MakeTuple());
  for (char letter : letters) AppendValue(tuple, MakeStringN(&letter, 1));
  return Unprotect1(tuple);
}

}  // namespace

RV CdBurnNode(Operand* operand, Operand*) {
  return BurnFiles(operand, DiscMasterClearFiles, DiscMasterAddFile, DiscMasterBurn);
}

RV CdGetDrivesNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return DriveLetters(DiscMasterDriveName());
}

RV CdGetLastErrorNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return Text(DiscMasterLastError());
}

RV DvdBurnNode(Operand* operand, Operand*) {
  return BurnFiles(operand, NeroDvdClearFiles, NeroDvdAddFile, NeroDvdBurn);
}

RV DvdGetDrivesNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return DriveLetters(NeroDvdDriveName());
}

RV DvdGetLastErrorNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return Text(NeroDvdLastError());
}

RV ShellCdAddFileNode(Operand* operand, Operand*) {
  return Text(ShellBurnerAddFile(StringArgument(operand, "shellcd_addfile requires string")));
}

RV ShellCdBurnNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return Text(ShellBurnerBurn());
}

RV ShellCdGetDrivesNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return DriveLetters(ShellBurnerDriveName());
}

RV ShellCdGetLastErrorNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return Text(ShellBurnerLastError());
}

RV ShellCdGetStagePathNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return Text(ShellBurnerStagePath());
}
