// The B* tree builtins: several tree files may be open, one of them current; badd and bdel
// work on the current tree and are refused while a walk runs.
#include <string>
#include <string_view>

#include "common/failure.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"
#include "zov/stores/bstartree.h"
#include "zov/stores/storebuiltins.h"
#include "zov/stores/storefailure.h"

namespace {

// A btree value: the open tree, null once closed.
struct BTreeValue : Value {
  // The value owns the tree: bopen creates it and bclose deletes it and leaves null here, so
  // another reference to the same value gets an error instead of a deleted tree.
  BStarTree* tree;
};

BStarTree* current = nullptr;
// A count and not a flag, because a walk's lambda may start another walk: when the inner one ends
// the count drops from 2 to 1, and badd, bdel and bclose stay refused until the outer one ends. It
// covers all open trees, not just the one being walked.
int32_t walks_running = 0;

// A value of another type and a closed tree end in the same error, so callers get a usable
// pointer.
BStarTree* TreeOf(Operand* operand, const char* keyword) {
  RV value = EvalOperand(operand);
  BStarTree* tree = value->type == BTREE_RV ? static_cast<BTreeValue*>(value)->tree : nullptr;
  if (tree == nullptr) ExecError("%s line %d, %s requires b* tree", operand->file, operand->line, keyword);
  return tree;
}

// The length comes from the value and not from a terminator, so a key holding a zero byte keeps
// its full size. The view is good only as long as the string itself.
std::string_view TextOf(RV string) {
  return std::string_view(StringText(string), static_cast<size_t>(StringLength(string)));
}

// The checks badd and bdel share; answers the key and the value.
std::pair<std::string, int32_t> KeyAndValue(Operand* operand, const char* keyword) {
  // The operand is evaluated before current is tested, so a bopen or bselect inside it already
  // decides which tree is changed.
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) {
    ExecError("%s line %d, %s requires tuple of order 2", operand->file, operand->line, keyword);
  }
  if (current == nullptr) ExecError("%s line %d, btree not open", operand->file, operand->line);
  RV key = ItemValue(arguments, 0);
  if (key->type != STRING_RV) ExecError("%s line %d, %s requires string as 1st arg", operand->file, operand->line, keyword);
  RV value = ItemValue(arguments, 1);
  if (value->type != REF_RV) ExecError("%s line %d, %s requires ref as 2nd arg", operand->file, operand->line, keyword);
  if (walks_running > 0) {
    ExecError("%s line %d, %s can not called whilst bmap is still executing", operand->file, operand->line, keyword);
  }
  // The key is copied, so the caller does not depend on the string value staying alive.
  return {std::string(TextOf(key)), IntegerOf(value)};
}

RV Walk(Operand* operand, const char* keyword, bool forward) {
  RV arguments = Protect(EvalOperand(operand));
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 3) {
    ExecError("%s line %d, %s requires tuple of order 3", operand->file, operand->line, keyword);
  }
  if (current == nullptr) ExecError("%s line %d, btree not open", operand->file, operand->line);
  RV from = ItemValue(arguments, 0);
  if (from->type != STRING_RV) ExecError("%s line %d, %s requires string as 1st arg", operand->file, operand->line, keyword);
  RV to = ItemValue(arguments, 1);
  if (to->type != STRING_RV) ExecError("%s line %d, %s requires string as 2nd arg", operand->file, operand->line, keyword);
  RV lambda = ItemValue(arguments, 2);
  if (lambda->type != LAMBDA_RV) ExecError("%s line %d, %s requires lambda as 3rd arg", operand->file, operand->line, keyword);
  // The lambda and the argument tuple stay protected for the whole walk, since each visit
  // allocates; the two Pop calls at the end match these two Protect calls.
  Protect(lambda);
  std::string low(TextOf(from)), high(TextOf(to));
  auto visit = [&](std::string_view key, int32_t value) {
    // The pair is protected before its items are made, because making the string or the integer
    // allocates while only this function knows the pair.
    RV pair = Protect(MakeTuple());
    AppendValue(pair, MakeStringN(key.data(), static_cast<int32_t>(key.size())));
    AppendValue(pair, MakeInteger(value));
    RV answer = ApplyValue(lambda, pair);
    Pop();
    if (answer->type != REF_RV) ExecError("%s lambda returned non-ref", keyword);
    // A lambda answering 0 ends the walk early. The builtin still returns the unit value, so a
    // script cannot tell this from a walk that reached its end.
    return IntegerOf(answer) != 0;
  };
  // Raised before the first visit, so that a badd or bdel in the lambda is refused and cannot
  // shift the entries of a node the walk is standing on.
  ++walks_running;
  try {
    if (forward) {
      // The tree is picked once, here: a bselect in the lambda changes current for later calls,
      // while this walk goes on in its own tree.
      current->WalkForward(low, high, visit);
    } else {
      current->WalkBackward(low, high, visit);
    }
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  --walks_running;
  Pop();
  Pop();
  return UnitValue;
}

}  // namespace

RV BOpenNode(Operand* operand, Operand*) {
  RV name = EvalOperand(operand);
  if (name->type != STRING_RV) ExecError("%s line %d, bopen requires string", operand->file, operand->line);
  std::string message = std::string("bopen can not open file ") + StringText(name) + " because ";
  StorePath path = MapStorePath(StringText(name), operand, message.c_str());
  BStarTree* tree = nullptr;
  try {
    tree = new BStarTree(path);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  auto* value = static_cast<BTreeValue*>(Alloc(sizeof(BTreeValue)));
  value->type = BTREE_RV;
  value->tree = tree;
  // The new tree becomes current only after it has opened. The one that was current stays open and
  // can be chosen again with bselect.
  current = tree;
  return value;
}

// Every change of a tree reaches its file at once, so a tree that stops being current has
// nothing left to write back.
RV BSelectNode(Operand* operand, Operand*) {
  current = TreeOf(operand, "bselect");
  return UnitValue;
}

RV BCloseNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  BStarTree* tree = value->type == BTREE_RV ? static_cast<BTreeValue*>(value)->tree : nullptr;
  if (tree == nullptr) ExecError("%s line %d, bclose requires b* tree", operand->file, operand->line);
  // A walk's lambda must not pull the file from under the walk.
  if (walks_running > 0) {
    ExecError("%s line %d, bclose can not called whilst bmap is still executing", operand->file, operand->line);
  }
  // Cleared before the delete, so that a later badd reports that no btree is open. Closing a tree
  // that is not current leaves the current one alone.
  if (tree == current) current = nullptr;
  delete tree;
  static_cast<BTreeValue*>(value)->tree = nullptr;
  return UnitValue;
}

RV BAddNode(Operand* operand, Operand*) {
  auto [key, value] = KeyAndValue(operand, "badd");
  try {
    current->Add(key, value);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}

RV BDelNode(Operand* operand, Operand*) {
  auto [key, value] = KeyAndValue(operand, "bdel");
  // Zero is refused before the tree is touched; the walks pass over entries with that value as
  // well.
  if (value == 0) FatalError("bdel with zero da, key = %s", key.c_str());
  try {
    // The answer is dropped, so deleting a pair that is not in the tree passes silently.
    current->Delete(key, value);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}

RV BMapNode(Operand* operand, Operand*) { return Walk(operand, "bmap", true); }

// The lower bound still comes first: from "a" to "c" visits the keys near "c" first, while "c" to
// "a" visits nothing.
RV BMapBNode(Operand* operand, Operand*) { return Walk(operand, "bmapb", false); }

RV BDiagMapNode(Operand* operand, Operand*) {
  if (current == nullptr) ExecError("%s line %d, btree not open", operand->file, operand->line);
  try {
    current->WriteDiagnosticMap("btreediagmap.txt");
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}
