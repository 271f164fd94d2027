// The ETRStore builtins: tuples kept as their ETR images in the one store a process opens.
#include "zov/builtins/etrstorebuiltins.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/memory.h"
#include "zov/builtins/etr.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/value.h"
#include "zov/stores/etrstore.h"
#include "zov/stores/storefailure.h"

namespace {

// Script tuples are kept here as ETR images: a put turns its operand into image bytes and hands
// them to the store, and a get rebuilds a tuple from the bytes it reads. One pointer holds the
// store for the whole process and is null while the store is closed, so openetrstore demands null
// and the other keywords demand a store. Store operations run inside Guarded, which turns a
// StoreError into the end of the script.
std::unique_ptr<EtrStore> open_store;

void RequireOpen(const Operand* operand, const char* keyword) {
  if (!open_store) {
    ExecError("%s line %d, %s requires data.etr to be open", operand->file, operand->line, keyword);
  }
}

// Only an integer value passes; any other type ends the run under the keyword's name before the
// caller hands an id to the store.
int32_t IdOf(Operand* operand, const char* keyword) {
  RV id = EvalOperand(operand);
  if (id->type != REF_RV) ExecError("%s line %d, %s requires ref rv", operand->file, operand->line, keyword);
  return IntegerOf(id);
}

// The image of a tuple, freed when it goes out of scope (also when the store fails).
class Image {
 public:
  Image(RV tuple, Operand* operand) : bytes_(MakeETR(tuple, operand)) {}
  ~Image() { Deallocate(bytes_); }
  // Copies are forbidden because two owners of one block would both pass it to Deallocate.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // The length comes from the size word inside the image. The view borrows the block, so it must
  // not outlive the Image.
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes_), ETRSize(bytes_)}; }

 private:
  uint8_t* bytes_;
};

// Runs a store step; a store failure ends the script with its message.
template <typename Step>
auto Guarded(const Operand* operand, Step step) {
  try {
    // This form also serves steps without a result, such as Delete, where the deduced return type
    // is void.
    return step();
  } catch (const StoreError& error) {
    // EndScript must not come back: after it there is no value to return for steps that have one.
    EndScript(error, operand);
  }
}

// The tuple stays protected while its integers are made, since making a value may start a
// collection.
RV PairOf(int64_t first, int64_t second) {
  RV pair = Protect(MakeTuple());
  AppendValue(pair, MakeInteger(static_cast<int32_t>(first)));
  AppendValue(pair, MakeInteger(static_cast<int32_t>(second)));
  return Unprotect1(pair);
}

}  // namespace

RV OpenEtrStoreNode(Operand* operand, Operand*) {
  if (open_store) {
    ExecError("%s line %d, openetrstore requires data.etr to be closed", operand->file, operand->line);
  }
  StorePath path = MapStorePath("ETRStore", operand, "openetrstore can not create directory etrstore because ");
  // The pointer is assigned only after the constructor has finished, so a StoreError during
  // opening leaves it null and the store still counts as closed.
  Guarded(operand, [&] { open_store = std::make_unique<EtrStore>(path); });
  return UnitValue;
}

RV CloseEtrStoreNode(Operand* operand, Operand*) {
  RequireOpen(operand, "closeetrstore");
  open_store.reset();
  return UnitValue;
}

RV EtrPutNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrput");
  // The image is built before the store is called, so an operand that has no image ends the run
  // with the store unchanged.
  Image image(EvalOperand(operand), operand);
  int64_t id = Guarded(operand, [&] { return open_store->Put(image.View()); });
  return MakeInteger(static_cast<int32_t>(id));
}

RV EtrPutBackNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrputback");
  RV arguments = Protect(EvalOperand(operand));
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) {
    ExecError("%s line %d, etrputback requires tuple of order 2", operand->file, operand->line);
  }
  RV id = ItemValue(arguments, 1);
  if (id->type != REF_RV) ExecError("%s line %d, etrputback - 2nd arg non-ref", operand->file, operand->line);
  Image image(ItemValue(arguments, 0), operand);
  bool stored = Guarded(operand, [&] { return open_store->PutBack(IntegerOf(id), image.View()); });
  Pop();
  if (stored) return MakeString("");
  std::string message = std::string(operand->file) + " line " + std::to_string(operand->line) +
                        ", etrputback - Id " + std::to_string(IntegerOf(id)) + " null";
  return MakeString(message.c_str());
}

RV EtrDeleteNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrdelete");
  int32_t id = IdOf(operand, "etrdelete");
  Guarded(operand, [&] { open_store->Delete(id); });
  return UnitValue;
}

RV EtrGetNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrget");
  int32_t id = IdOf(operand, "etrget");
  std::optional<std::string> image = Guarded(operand, [&] { return open_store->Get(id); });
  // An id without an image gives an empty tuple and the script goes on, whereas etrsize ends the
  // run when it finds no size.
  if (!image) return MakeTuple();
  // A damaged image gives a string with the failure text, so the result of etrget is not certain
  // to be a tuple.
  return TupleFromETR(reinterpret_cast<const uint8_t*>(image->data()), static_cast<int64_t>(image->size()));
}

RV EtrStoreSizesNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrstoresizes");
  std::array<int64_t, 4> sizes = Guarded(operand, [&] { return open_store->FileSizes(); });
  RV result = Protect(MakeTuple());
  for (int64_t size : sizes) AppendValue(result, MakeInteger(static_cast<int32_t>(size)));
  return Unprotect1(result);
}

RV EtrNextNode(Operand* operand, Operand*) {
  int32_t id = IdOf(operand, "etrnext");
  // The check follows the evaluation of the operand, so it judges the store as the operand left
  // it.
  RequireOpen(operand, "etrnext");
  int64_t next = Guarded(operand, [&] { return open_store->Next(id); });
  return MakeInteger(static_cast<int32_t>(next));
}

RV EtrSizeNode(Operand* operand, Operand*) {
  int32_t id = IdOf(operand, "etrsize");
  RequireOpen(operand, "etrsize");
  std::optional<int64_t> size = Guarded(operand, [&] { return open_store->Size(id); });
  if (!size) ExecError("%s line %d, etrsize Id %d zero pointer", operand->file, operand->line, id);
  return MakeInteger(static_cast<int32_t>(*size));
}

RV EtrFreeStatsNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrfreestats");
  std::vector<std::pair<int64_t, int64_t>> stats = Guarded(operand, [&] { return open_store->FreeStats(); });
  RV result = Protect(MakeTuple());
  // Each entry becomes a pair, so lengths 64 with 3 blocks and 128 with 1 give ((64, 3), (128,
  // 1)).
  for (const auto& [length, blocks] : stats) AppendValue(result, PairOf(length, blocks));
  return Unprotect1(result);
}

RV EtrCompressNode(Operand* operand, Operand*) {
  RequireOpen(operand, "etrcompress");
  Guarded(operand, [&] { open_store->Compress(); });
  return UnitValue;
}
