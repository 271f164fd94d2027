// The BINStore builtins: one store per interpreter, opened by openbinstore.
#include <memory>
#include <string>
#include <string_view>

#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/value.h"
#include "zov/stores/binstore.h"
#include "zov/stores/storebuiltins.h"
#include "zov/stores/storefailure.h"

namespace {

// Null while no store is open. Builtins that use it call RequireOpen first.
std::unique_ptr<BinStore> open_store;
// The folder of the last openbinstore; it stays set after closing.
std::string folder_name = "BINStore";
constexpr size_t kLongestFolderName = 255;

// Callers dereference open_store right after this, which relies on ExecError not returning.
void RequireOpen(const Operand* operand, const char* keyword) {
  if (!open_store) {
    ExecError("%s line %d, %s requires data.bin to be open", operand->file, operand->line, keyword);
  }
}

// The bytes of a byte or filemap value; false for any other value.
bool BytesOf(RV value, std::string_view& bytes) {
  if (value->type == BYTE_RV) {
    const ByteValue* byte = AsByte(value);
    // The view points into the value's own storage and copies nothing, so it must be used before
    // the value can be collected or changed.
    bytes = std::string_view(reinterpret_cast<const char*>(byte->data), static_cast<size_t>(byte->length));
    return true;
  }
  if (value->type == FILEMAP_RV) {
    const FileMapValue* map = static_cast<const FileMapValue*>(value);
    bytes = std::string_view(static_cast<const char*>(map->view), map->size);
    return true;
  }
  return false;
}

// Script Ids are 32-bit refs, although the store itself counts in 64 bits.
int32_t IdOf(Operand* operand, const char* keyword) {
  RV id = EvalOperand(operand);
  if (id->type != REF_RV) ExecError("%s line %d, %s requires ref rv", operand->file, operand->line, keyword);
  return IntegerOf(id);
}

RV PairOf(int64_t first, int64_t second) {
  // Protected because each MakeInteger64 may collect garbage. The pair comes back unprotected, so
  // the caller must attach it to something reachable before allocating again.
  RV pair = Protect(MakeTuple());
  AppendValue(pair, MakeInteger64(first));
  AppendValue(pair, MakeInteger64(second));
  return Unprotect1(pair);
}

}  // namespace

RV OpenBinStoreNode(Operand* folder, Operand*) {
  RV name = EvalOperand(folder);
  // Any value that is not a string selects the default folder.
  folder_name = name->type == STRING_RV ? StringText(name) : "BINStore";
  if (open_store) {
    ExecError("%s line %d, openbinstore requires data.bin to be closed", folder->file, folder->line);
  }
  if (folder_name.size() > kLongestFolderName) {
    ExecError("%s line %d, openbinstore folder name longer than %d characters", folder->file,
              folder->line, static_cast<int32_t>(kLongestFolderName));
  }
  StorePath path = MapStorePath(folder_name.c_str(), folder,
                                "openbinstore can not create directory binstore because ");
  try {
    // The assignment happens only once the constructor has succeeded, so a failed open leaves
    // open_store null and a later openbinstore is not refused as already open.
    open_store = std::make_unique<BinStore>(path);
  } catch (const StoreError& error) {
    EndScript(error, folder);
  }
  return UnitValue;
}

// The operand is not evaluated; it only supplies the file and line for the error message.
RV CloseBinStoreNode(Operand* operand, Operand*) {
  RequireOpen(operand, "closebinstore");
  open_store.reset();
  return UnitValue;
}

RV BinPutNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  std::string_view bytes;
  if (!BytesOf(value, bytes)) ExecError("%s line %d, binput requires byte data", operand->file, operand->line);
  // Tested after the operand is evaluated, so the operand may itself open the store, and a value
  // of the wrong type is reported before a closed store.
  RequireOpen(operand, "binput");
  int64_t id = 0;
  try {
    id = open_store->Put(bytes);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return MakeInteger(static_cast<int32_t>(id));
}

RV BinPutBackNode(Operand* operand, Operand*) {
  RequireOpen(operand, "binputback");
  RV arguments = EvalOperand(operand);
  // Item 0 is the new record and item 1 the Id it replaces.
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) {
    ExecError("%s line %d, binputback requires tuple of order 2", operand->file, operand->line);
  }
  std::string_view bytes;
  if (!BytesOf(ItemValue(arguments, 0), bytes)) {
    ExecError("%s line %d, binputback requires byte data", operand->file, operand->line);
  }
  RV id = ItemValue(arguments, 1);
  if (id->type != REF_RV) ExecError("%s line %d, binputback - 2nd arg non-ref", operand->file, operand->line);
  bool stored = false;
  try {
    stored = open_store->PutBack(IntegerOf(id), bytes);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  // PutBack returns false only for an Id with no record. A new record shorter than 24 bytes is a
  // StoreError instead, since it can not match the old length and WriteData refuses it.
  if (!stored) ExecError("%s line %d, binputback - Id %d null", operand->file, operand->line, IntegerOf(id));
  return UnitValue;
}

// Deleting Id 0 or an unused Id is not ignored: the store throws and the script ends with that
// error.
RV BinDeleteNode(Operand* operand, Operand*) {
  RequireOpen(operand, "bindelete");
  int32_t id = IdOf(operand, "bindelete");
  try {
    open_store->Delete(id);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}

RV BinGetNode(Operand* operand, Operand*) {
  RequireOpen(operand, "binget");
  int32_t id = IdOf(operand, "binget");
  std::optional<std::string> bytes;
  try {
    bytes = open_store->Get(id);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  // An unused Id gives an empty tuple, which a script can tell from a record because records are
  // byte values.
  if (!bytes) return MakeTuple();
  return MakeByte(bytes->data(), static_cast<int32_t>(bytes->size()));
}

RV BinStoreSizesNode(Operand* operand, Operand*) {
  RequireOpen(operand, "binstoresizes");
  std::array<int64_t, 5> sizes{};
  try {
    sizes = open_store->FileSizes();
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  RV result = Protect(MakeTuple());
  // The order is data, index, free, admin, sizes, as FileSizes returns them. The result is
  // protected because every number appended is a new allocation.
  for (int64_t size : sizes) AppendValue(result, MakeInteger64(size));
  return Unprotect1(result);
}

// Starting from 0 and passing each answer back in visits the used Ids in ascending order; an
// answer of 0 means there are no more.
RV BinNextNode(Operand* operand, Operand*) {
  int32_t id = IdOf(operand, "binnext");
  RequireOpen(operand, "binnext");
  int64_t next = 0;
  try {
    next = open_store->Next(id);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return MakeInteger(static_cast<int32_t>(next));
}

// An unused Id gives 0 and no error, unlike bindelete. No stored record has that size, since the
// smallest is 24 bytes.
RV BinSizeNode(Operand* operand, Operand*) {
  int32_t id = IdOf(operand, "binsize");
  RequireOpen(operand, "binsize");
  int64_t size = 0;
  try {
    size = open_store->Size(id);
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return MakeInteger(static_cast<int32_t>(size));
}

RV BinFreeStatsNode(Operand* operand, Operand*) {
  RequireOpen(operand, "binfreestats");
  std::vector<std::pair<int64_t, int64_t>> stats;
  try {
    // The statistics are complete before any script value is made, so a StoreError leaves no
    // protected tuple behind.
    stats = open_store->FreeStats();
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  RV result = Protect(MakeTuple());
  // Each item is (block length, number of freed blocks), in ascending order of length; lengths
  // with no freed blocks are left out.
  for (const auto& [length, blocks] : stats) AppendValue(result, PairOf(length, blocks));
  return Unprotect1(result);
}

// Records move within data.bin but keep their Ids, so Ids a script already holds stay valid.
RV BinCompressNode(Operand* operand, Operand*) {
  RequireOpen(operand, "bincompress");
  try {
    open_store->Compress();
  } catch (const StoreError& error) {
    EndScript(error, operand);
  }
  return UnitValue;
}
