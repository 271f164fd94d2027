// The errors of the builtin argument contract.
#include "zov/core/arguments.h"

#include <string>

#include "zov/core/execerror.h"

namespace {

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", ..., "21st", ...
std::string Ordinal(int32_t n) {
  const char* suffix = "th";
  // Numbers ending in 11 to 13 keep "th": 112 % 100 is 12, so it gives "112th", while 22 passes
  // the test and 22 % 10 = 2 gives "22nd".
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

}  // namespace

void ArgumentTypeError(Operand* operand, const char* name, RV value) {
  ExecError("%s line %d, Invalid type for %s, %s", operand->file, operand->line, name, TypeName(value->type));
}

void ArgumentOrderError(Operand* operand, const char* name, int32_t count) {
  ExecError("%s line %d, %s requires a %d-tuple", operand->file, operand->line, name, count);
}

// index counts from zero and the message from one, so index 2 is reported as "3rd". The temporary
// string lives until the ExecError call ends, which keeps its c_str() valid.
void ElementTypeError(Operand* operand, const char* name, RV element, int32_t index) {
  ExecError("%s line %d, Invalid type for %s, %s as %s operand", operand->file, operand->line, name,
            TypeName(element->type), Ordinal(index + 1).c_str());
}
