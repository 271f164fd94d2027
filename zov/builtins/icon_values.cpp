// Icon values. loadicon takes icon 0 of an .ico file at the large or small size; any other
// index, and a file that holds no icon or is no icon file, answer the integer 0.
// getexticon draws the icon of a kind of file and never looks at the disk.
#include "zov/builtins/icon_values.h"

#include <vector>

#include "platform/gdi/icon.h"
#include "platform/gdi/shell_icons.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/window_icon.h"
#include "zov/core/eval.h"

namespace {

int32_t IconSize(RV small) { return IntegerOf(small) ? platform::kSmallIconSize : platform::kDefaultIconSize; }

}  // namespace

RV LoadIconNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 3, "loadicon requires tuple of (string, ref, ref)");
  if (args[0]->type != STRING_RV || args[1]->type != REF_RV || args[2]->type != REF_RV)
    ArgumentError(operand, "loadicon requires tuple of (string, ref, ref)");
  int32_t size = IconSize(args[2]);
  std::vector<uint8_t> bytes;
  if (IntegerOf(args[1]) != 0 || !ReadIconFile(StringOf(args[0]), bytes)) return MakeInteger(0);
  platform::Bitmap icon = platform::DecodeIcon(bytes, size);
  return icon.IsEmpty() ? MakeInteger(0) : MakeIconValue(icon);
}

RV GetExtIconNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 2, "getexticon requires tuple of (string, ref)");
  if (args[0]->type != STRING_RV || args[1]->type != REF_RV) ArgumentError(operand, "getexticon requires tuple of (string, ref)");
  return MakeIconValue(platform::ShellFileIcon(StringOf(args[0]), IconSize(args[1])));
}
