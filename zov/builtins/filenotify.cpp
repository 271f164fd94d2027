// filenotify over the platform's folder watch; the window's 100 ms tick reports the changes.
#include "zov/builtins/filenotify.h"

#include "common/failure.h"
#include "platform/files/folderwatch.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/window/window_timers.h"
#include "zov/window/windows.h"

namespace {

constexpr uint32_t kErrorInvalidWindowHandle = 1400;

}  // namespace

// (folder, subtree, id): file names are watched, and folder names too with the subtree.
// The empty string, or the error name when the folder cannot be watched.
RV FileNotifyNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 3, "filenotify requires tuple of order 3");
  if (args[0]->type != STRING_RV || args[1]->type != REF_RV || args[2]->type != REF_RV)
    ArgumentError(operand, "filenotify requires tuple of format (string, ref, ref)");
  std::string folder = StringOf(args[0]);
  bool subtree = IntegerOf(args[1]) != 0;
  int32_t command = IntegerOf(args[2]);
  OWindow* w = CurrentOutputWindow();
  if (!w) return MakeString(ErrorName(kErrorInvalidWindowHandle));
  uint32_t filter = platform::kNotifyFileName | (subtree ? uint32_t{platform::kNotifyDirName} : 0u);
  std::unique_ptr<platform::FolderWatch> watch = platform::FolderWatch::Start(folder, subtree, filter);
  if (!watch) return MakeString(LastErrorName());
  AddChangeNotification(w, std::move(watch), command);
  return MakeString("");
}
