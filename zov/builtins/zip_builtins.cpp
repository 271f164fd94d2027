// The zip archive builtins. A zip value holds the open archive, or null once it is closed;
// wrong operands end the run, while what goes wrong with an archive comes back as the result.
#include "zov/builtins/zip_builtins.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "zov/builtins/zip_archive.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"

namespace {

// A zip value: one word, the open archive.
struct ZipValue : Value {
  ZipArchive* archive;
};

// The archives open now, owned here from zipopen to zipclose: an archive whose value is
// collected while still open stays open, with all it was given already written, until the
// process ends.
std::unordered_map<ZipArchive*, std::unique_ptr<ZipArchive>>& OpenArchives() {
  static auto* archives = new std::unordered_map<ZipArchive*, std::unique_ptr<ZipArchive>>;
  return *archives;
}

[[noreturn]] void OperandError(Operand* operand, const char* requirement) {
  ExecError("%s line %d, %s", operand->file, operand->line, requirement);
}

RV TupleOfOrder(Operand* operand, int32_t order, const char* requirement) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != order) OperandError(operand, requirement);
  return arguments;
}

RV Element(RV arguments, int32_t index, ValueType type, Operand* operand, const char* requirement) {
  RV element = ItemValue(arguments, index);
  if (element->type != type) OperandError(operand, requirement);
  return element;
}

// zipadd and zipextractall: the zip value and the text of the second element, checked with
// zipadd's messages by both.
std::pair<ZipValue*, const char*> ArchiveAndText(RV arguments, Operand* operand) {
  RV zip = Element(arguments, 0, ZIP_RV, operand, "zipadd requires zip as 1st arg");
  RV text = Element(arguments, 1, STRING_RV, operand, "zipadd requires string as 2nd arg");
  return {static_cast<ZipValue*>(zip), StringText(text)};
}

// A folder given as a network share goes as the long form of its path.
std::string ExtractionFolder(std::string_view folder) {
  if (folder.substr(0, 2) == "\\\\") return "\\\\?\\UNC\\" + std::string(folder.substr(2));
  return std::string(folder);
}

}  // namespace

RV ZipOpenNode(Operand* operand, Operand*) {
  RV arguments = TupleOfOrder(operand, 2, "zipopen requires tuple of order 2");
  RV path = Element(arguments, 0, STRING_RV, operand, "zipopen requires string as 1st arg");
  RV mode = Element(arguments, 1, REF_RV, operand, "zipopen requires ref as 2nd arg");
  std::string failure;
  std::unique_ptr<ZipArchive> archive = ZipArchive::Open(StringText(path), IntegerOf(mode), failure);
  if (!archive) return MakeStringN(failure.data(), static_cast<int32_t>(failure.size()));
  auto* value = static_cast<ZipValue*>(Alloc(sizeof(ZipValue)));
  value->type = ZIP_RV;
  value->archive = archive.get();
  OpenArchives().emplace(archive.get(), std::move(archive));
  return value;
}

RV ZipAddNode(Operand* operand, Operand*) {
  RV arguments = TupleOfOrder(operand, 3, "zipadd requires tuple rv of order 3");
  auto [zip, file] = ArchiveAndText(arguments, operand);
  if (zip->archive == nullptr) OperandError(operand, "zipadd to closed archive");
  // The percentage goes into the integer the third element holds, seen by every holder of
  // it; a shared integer result is read-only and gets none.
  RV target = ItemValue(arguments, 2);
  int32_t* progress = target->type == REF_RV && !IsPermanentBlock(target) ? &static_cast<IntegerValue*>(target)->integer
                                                                          : nullptr;
  return IntegerResult(zip->archive->Add(file, progress) ? 1 : 0);
}

RV ZipExtractAllNode(Operand* operand, Operand*) {
  RV arguments = TupleOfOrder(operand, 2, "ZipExtractAll requires tuple rv of order 2");
  auto [zip, folder] = ArchiveAndText(arguments, operand);
  if (zip->archive == nullptr) return IntegerResult(0);
  return IntegerResult(zip->archive->ExtractAll(ExtractionFolder(folder)) ? 1 : 0);
}

RV ZipCloseNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != ZIP_RV) OperandError(operand, "zipclose requires zip");
  auto* zip = static_cast<ZipValue*>(value);
  OpenArchives().erase(zip->archive);
  zip->archive = nullptr;
  return UnitValue;
}
