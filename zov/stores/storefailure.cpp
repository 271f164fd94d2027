// Store failures as run-time errors, and the mapping of the names scripts give.
#include "zov/stores/storefailure.h"

#include "common/failure.h"
#include "platform/paths/paths.h"
#include "zov/core/execerror.h"
#include "zov/core/tree.h"

// Turns a StoreError into the message that ends the script, and maps the names scripts give to
// paths; the operand is read only when the failure names it.
std::string StoreErrorMessage(const StoreError& error, const Operand* operand) {
  std::string message;
  if (error.NamesOperand()) {
    message = std::string(operand->file) + " line " + std::to_string(operand->line) + ", ";
  }
  message += error.Text();
  if (error.HasError()) message += ErrorName(static_cast<int32_t>(error.Error()));
  return message;
}

void EndScript(const StoreError& error, const Operand* operand) {
  // Passed as an argument, so a percent sign in the message is not taken as a format.
  ExecError("%s", StoreErrorMessage(error, operand).c_str());
}

StorePath MapStorePath(const char* name, const Operand* operand, const char* message) {
  std::optional<std::string> path = platform::MapPath(name);
  if (!path) {
    ExecError("%s line %d, %s%s", operand->file, operand->line, message, LastErrorName());
  }
  return {*path, name};
}
