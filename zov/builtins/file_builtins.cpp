// File builtins: copy, move, install by write time, delete, attributes, size, the shell's
// name and type of a file, and the last error's name.
#include "zov/builtins/file_builtins.h"

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/files/fileinfo.h"
#include "platform/files/fileops.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"

namespace {

RV Outcome(bool succeeded) { return MakeString(succeeded ? "" : LastErrorName()); }

// (first, second) of a tuple of exactly two strings.
void TwoPaths(Operand* operand, const char* message, std::string* first, std::string* second) {
  std::vector<RV> args = TupleArguments(operand, 2, message);
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV) ArgumentError(operand, message);
  *first = StringOf(args[0]);
  *second = StringOf(args[1]);
}

// Copies source onto target, replacing it, and leaves the target writable.
RV CopyOnto(const std::string& target, const std::string& source) {
  if (!platform::CopyFile(source, target, false)) return Outcome(false);
  uint32_t attributes = platform::GetFileAttributes(target);
  if (attributes == platform::kInvalidFileAttributes ||
      !platform::SetFileAttributes(target, attributes & ~platform::kAttributeReadOnly))
    return Outcome(false);
  return Outcome(true);
}

// The last-write time of a file opened for reading, or false when it cannot be opened.
bool WriteTimeOf(const std::string& path, uint64_t* time) {
  platform::FileHandle file = platform::OpenFile(path, platform::kGenericRead,
                                                 platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return false;
  platform::FileInfo info;
  bool known = platform::GetFileInfo(file, &info);
  platform::CloseFile(file);
  *time = info.times.write;
  return known;
}

// -1 when source is older than target, 1 when newer, 0 when equal or either cannot be
// opened. Linux files carry no version resource, so their write times decide.
int CompareSourceWithTarget(const std::string& source, const std::string& target) {
  uint64_t source_time, target_time;
  if (!WriteTimeOf(source, &source_time) || !WriteTimeOf(target, &target_time)) return 0;
  return source_time < target_time ? -1 : (source_time > target_time ? 1 : 0);
}

}  // namespace

RV FileCopyNode(Operand* operand, Operand*) {
  std::string target, source;
  TwoPaths(operand, "filecopy requires tuple of order 2 (string, string)", &target, &source);
  return CopyOnto(target, source);
}

RV MoveFileNode(Operand* operand, Operand*) {
  std::string source, target;
  TwoPaths(operand, "movefile requires tuple of order 2 (string, string)", &source, &target);
  return Outcome(platform::MoveFile(source, target));
}

RV InstallFileNode(Operand* operand, Operand*) {
  std::string target, source;
  TwoPaths(operand, "installfile requires tuple of order 2 (string, string)", &target, &source);
  if (CompareSourceWithTarget(source, target) < 0) return MakeString("NEWER_FILE_EXISTS");
  return CopyOnto(target, source);
}

RV FileDeleteNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "filedelete requires string");
  bool deleted = platform::DeleteFile(path) || platform::GetLastError() == platform::kErrorFileNotFound;
  return Outcome(deleted);
}

RV FileAttributesNode(Operand* operand, Operand*) {
  const char* path = Argument<STRING_RV>(operand, "fileattributes").data();
  return MakeInteger(static_cast<int32_t>(platform::GetFileAttributes(path)));
}

RV FileSizeNode(Operand* operand, Operand*) {
  const char* path = Argument<STRING_RV>(operand, "filesize").data();
  platform::FileHandle file = platform::OpenFile(path, platform::kGenericRead,
                                                 platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return MakeInteger(0);
  int64_t size = platform::FileSize(file);
  platform::CloseFile(file);
  return size < 0 ? MakeInteger(0) : MakeInteger64(size);
}

// The name the shell shows for a path (its last name; the whole text when it ends in a
// separator), the extension after the last '.' with no blank or backslash after it, and the
// type name the shell gives a file of no registered type: "<EXT> File", or "File".
RV FileNameTypeNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "filenametype requires string");
  size_t separator = path.find_last_of("\\/");
  std::string display = separator == std::string::npos ? path : path.substr(separator + 1);
  if (display.empty()) display = path;
  size_t dot = display.rfind('.');
  std::string extension;
  if (dot != std::string::npos && display.find_first_of(" \\", dot) == std::string::npos)
    extension = display.substr(dot + 1);
  std::string type_name = "File";
  if (!extension.empty()) {
    std::string upper;
    for (char c : extension) upper += static_cast<char>(platform::Cp1252Upper(static_cast<uint8_t>(c)));
    type_name = upper + " File";
  }
  RV tuple = Protect(MakeTuple());
  for (const std::string* text : {&display, &extension, &type_name}) AppendValue(tuple, MakeString(text->c_str()));
  return Unprotect1(tuple);
}

RV GleNode(Operand*, Operand*) { return MakeString(LastErrorName()); }
