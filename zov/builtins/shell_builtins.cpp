// shortcut writes a shortcut file from the seven or nine elements of its tuple; createzone
// hands a URL pattern to the system's Internet security zones, which Linux does not have.
#include "zov/builtins/shell_builtins.h"

#include <string>
#include <vector>

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/shell_link.h"
#include "zov/core/arguments.h"

namespace {

// The class of the Internet security manager is not registered here: no zone manager.
constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040154u);

bool IsIntegerElement(int32_t index) { return index == 5 || index == 6 || index == 8; }

}  // namespace

RV ShortcutNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV) ArgumentError(operand, "shortcut requires tuple");
  const int32_t order = TupleOrder(arguments);
  if (order != 7 && order != 9) ArgumentError(operand, "shortcut requires tuple of order 7 or 9");
  std::vector<RV> elements = TupleElements(arguments);
  for (int32_t i = 0; i < order; ++i) {
    const bool integer = IsIntegerElement(i);
    if (elements[static_cast<size_t>(i)]->type == (integer ? REF_RV : STRING_RV)) continue;
    std::string message = "shortcut parameter " + std::to_string(i) + " must be " + (integer ? "ref" : "string");
    ArgumentError(operand, message.c_str());
  }
  ShellLink link{StringOf(elements[0]), StringOf(elements[2]), StringOf(elements[3]),
                 StringOf(elements[4]), IntegerOf(elements[5]), "", 0};
  // A nonzero icon flag takes the icon from element 7 at the index in element 8 when there
  // are nine elements, else from the target itself; a negative index sets none.
  if (IntegerOf(elements[6]) != 0) {
    link.icon_file = order == 9 ? StringOf(elements[7]) : link.target;
    link.icon_index = order == 9 ? IntegerOf(elements[8]) : 0;
    if (link.icon_index < 0) link.icon_file.clear();
  }
  // Whether the file was written is not the script's to know.
  WriteShellLink(link, StringOf(elements[1]));
  return UnitValue;
}

int32_t SetUrlZone(std::string_view) { return kClassNotRegistered; }

RV CreateZoneNode(Operand* operand, Operand*) {
  SetUrlZone(Argument<STRING_RV>(operand, "createzone"));
  return UnitValue;
}
