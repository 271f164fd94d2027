// The B64 tree builtins: every open tree is a value of its own, named by each call.
#include <string>
#include <string_view>

#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"
#include "zov/stores/b64tree.h"
#include "zov/stores/storebuiltins.h"
#include "zov/stores/storefailure.h"

namespace {

// A b64tree value: the open tree (null once closed) and the walks running over it.
struct B64TreeValue : Value {
  // Created with new by B64OpenNode; B64CloseNode deletes it and stores null here, and OpenTree
  // tests for that null.
  B64Tree* tree;
  // A count and not a flag, because a walk's lambda may start another walk of the same tree: it
  // goes 1, 2, 1, 0, and b64close is refused until it is back at 0.
  int32_t walks;
};

// The cast is unchecked, so the caller must already know that value is a B64TREE_RV. Callers use
// the result without a null test, which relies on ExecError not returning.
B64TreeValue* OpenTree(RV value, Operand* operand, const char* keyword) {
  auto* tree = static_cast<B64TreeValue*>(value);
  if (tree->tree == nullptr) ExecError("%s line %d, %s requires an open b64tree", operand->file, operand->line, keyword);
  return tree;
}

// b64add and b64del: (tree, key, integer64 value).
struct Change {
  B64TreeValue* tree;
  // An own copy, so the key does not depend on the script string once ChangeOf has returned.
  std::string key;
  // The tree uses 0 as its deleted mark: b64del with 0 matches every value of the key, and walks
  // skip an entry added with 0.
  int64_t value;
};

Change ChangeOf(Operand* operand, const char* keyword) {
  auto [arguments, tree, key, value] = Arguments<B64TREE_RV, STRING_RV, I64_RV>(operand, keyword);
  return {OpenTree(tree, operand, keyword), std::string(key), value};
}

RV Walk(Operand* operand, const char* keyword, bool forward) {
  auto [arguments, tree, fromKey, toKey, lambda] =
      Arguments<B64TREE_RV, STRING_RV, STRING_RV, LAMBDA_RV>(operand, keyword);
  // The lambda allocates, and an allocation may collect garbage; protecting the tuple keeps its
  // items reachable until the Pop at the end.
  Protect(arguments);
  B64TreeValue* open = OpenTree(tree, operand, keyword);
  std::string from(fromKey);
  std::string to(toKey);
  auto visit = [&](std::string_view key, int64_t value) {
    // Protected because making the key, making the value and running the lambda can each allocate.
    // The Pop below pairs with this, so the protection stack does not grow with each entry
    // visited.
    RV pair = Protect(MakeTuple());
    AppendValue(pair, MakeStringN(key.data(), static_cast<int32_t>(key.size())));
    AppendValue(pair, MakeInteger64(value));
    RV answer = ApplyValue(lambda, pair);
    Pop();
    if (answer->type != REF_RV) ExecError("%s lambda returned non-ref", keyword);
    // A ref of 0 ends the walk early; any other number goes on to the next entry.
    return IntegerOf(answer) != 0;
  };
  // Raised before the first lambda can run, so that a b64close inside it finds the tree busy.
  ++open->walks;
  try {
    if (forward) {
      open->tree->WalkForward(from, to, visit);
    } else {
      open->tree->WalkBackward(from, to, visit);
    }
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  --open->walks;
  Pop();
  return UnitValue;
}

}  // namespace

RV B64OpenNode(Operand* operand, Operand*) {
  RV name = EvalOperand(operand);
  if (name->type != STRING_RV) ExecError("%s line %d, b64open requires string", operand->file, operand->line);
  // Worded as the B64Tree constructor words its own open failure, so a path that can not be mapped
  // and a file that can not be opened read alike.
  std::string message = std::string("b64open can not open file ") + StringText(name) + " because ";
  StorePath path = MapStorePath(StringText(name), operand, message.c_str());
  B64Tree* tree = nullptr;
  try {
    // The tree is opened before the script value is allocated, so a failed open leaves no
    // half-filled value behind.
    tree = new B64Tree(path);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  auto* value = static_cast<B64TreeValue*>(Alloc(sizeof(B64TreeValue)));
  value->type = B64TREE_RV;
  value->tree = tree;
  value->walks = 0;
  return value;
}

RV B64CloseNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != B64TREE_RV) ExecError("%s line %d, b64close requires b64tree", operand->file, operand->line);
  B64TreeValue* open = OpenTree(value, operand, "b64close");
  // A walk's lambda must not pull the file from under the walk.
  if (open->walks > 0) {
    ExecError("%s line %d, b64close can not close a tree whilst a walk of it is running", operand->file, operand->line);
  }
  delete open->tree;
  open->tree = nullptr;
  return UnitValue;
}

RV B64AddNode(Operand* operand, Operand*) {
  Change change = ChangeOf(operand, "b64add");
  try {
    change.tree->tree->Add(change.key, change.value);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}

// Deleting a key or value that is not in the tree changes nothing and is not an error.
RV B64DelNode(Operand* operand, Operand*) {
  Change change = ChangeOf(operand, "b64del");
  try {
    change.tree->tree->Delete(change.key, change.value);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}

RV B64FwdNode(Operand* operand, Operand*) { return Walk(operand, "b64fwd", true); }

RV B64BckNode(Operand* operand, Operand*) { return Walk(operand, "b64bck", false); }

RV B64DiagnoseNode(Operand* operand, Operand*) {
  B64TreeValue* open = OpenTree(Argument<B64TREE_RV>(operand, "b64diagnose"), operand, "b64diagnose");
  std::vector<std::pair<int64_t, int64_t>> shape;
  try {
    shape = open->tree->Diagnose();
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  RV result = Protect(MakeTuple());
  for (const auto& [depth, entries] : shape) {
    RV pair = Protect(MakeTuple());
    // Both numbers fit 32 bits: a node has 262128 bytes for entries of at least 24 bytes, so it
    // holds at most 10922.
    AppendValue(pair, MakeInteger(static_cast<int32_t>(depth)));
    AppendValue(pair, MakeInteger(static_cast<int32_t>(entries)));
    AppendValue(result, pair);
    Pop();
  }
  return Unprotect1(result);
}
