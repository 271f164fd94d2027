// Folder builtins: listing by pattern, making and removing folders, the current folder,
// special folders by their Windows ids, and the drives of the drive table.
#include <algorithm>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/cp1252.h"
#include "platform/files/filesearch.h"
#include "platform/files/fileops.h"
#include "platform/files/volumes.h"
#include "platform/paths/paths.h"
#include "platform/paths/specialfolders.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/file_builtins.h"
#include "zov/core/eval.h"

namespace {

// The longest current folder the builtin's buffer of 1022 characters holds.
constexpr size_t kCurrentFolderRoom = 1021;

bool NameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return platform::Cp1252Upper(static_cast<uint8_t>(x)) < platform::Cp1252Upper(static_cast<uint8_t>(y));
  });
}

RV StringsTuple(const std::vector<std::string>& texts) {
  RV tuple = Protect(MakeTuple());
  for (const std::string& text : texts) AppendValue(tuple, MakeString(text.c_str()));
  return Unprotect1(tuple);
}

}  // namespace

// Folders whose name begins with '.' are left out ("." and ".." among them); other folders
// end in a backslash. Names come in the order Windows file systems list them: by name,
// without regard to case.
RV DirListNode(Operand* operand, Operand*) {
  std::string pattern = StringArgument(operand, "dirlist requires tuple or order 2 or 3, or string");
  std::vector<std::string> names;
  platform::FindData found;
  std::unique_ptr<platform::FileSearch> search = platform::FileSearch::Start(pattern, &found);
  for (bool more = search != nullptr; more; more = search->Next(&found)) {
    bool folder = found.info.attributes & platform::kAttributeDirectory;
    if (folder && found.name[0] == '.') continue;
    names.push_back(folder ? found.name + "\\" : found.name);
  }
  std::sort(names.begin(), names.end(), NameLess);
  return StringsTuple(names);
}

RV CreateDirNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "create_dir requires string");
  return MakeInteger(platform::CreateDirectory(path) ? 1 : 0);
}

RV DeleteDirNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "delete_dir requires string");
  return MakeInteger(platform::RemoveDirectory(path) ? 1 : 0);
}

RV GetCurDirNode(Operand*, Operand*) {
  std::string folder = platform::GetCurrentDirectory();
  return MakeString(folder.size() <= kCurrentFolderRoom ? folder.c_str() : "");
}

RV SetCurDirNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "setcurdir requires string");
  return MakeString(platform::SetCurrentDirectory(path) ? "" : LastErrorName());
}

// The special folder in Windows form, made when missing; the empty string when the id has
// no folder or it cannot be made.
RV GetSpecialPathNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) ArgumentError(operand, "getspecialpath requires ref");
  std::optional<std::string> folder = platform::SpecialFolderPath(IntegerOf(v) | platform::kCsidlFlagCreate, true);
  return MakeString(folder ? platform::WindowsPath(*folder).c_str() : "");
}

// One (root, drive type, volume label) per drive, in letter order.
RV GetSystemDrivesNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  uint32_t drives = platform::GetLogicalDrives();
  RV result = Protect(MakeTuple());
  for (int i = 0; i < 26; i++) {
    if (!(drives & (1u << i))) continue;
    std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
    std::string label;
    platform::GetVolumeLabel(root, &label);
    RV drive = Protect(MakeTuple());
    AppendValue(drive, MakeString(root.c_str()));
    AppendValue(drive, MakeInteger(static_cast<int32_t>(platform::GetDriveType(root))));
    AppendValue(drive, MakeString(label.c_str()));
    AppendValue(result, Unprotect1(drive));
  }
  return Unprotect1(result);
}
