// The settings builtins: named values under Software\Quillan Computer\<sub key> of the
// current user (nrvreg, nrvset) or the local machine (hlmreg, hlmset). A string is kept as a
// string value, a tuple as the binary value of its ETR image, so whole tuples survive between
// runs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/makerkeys.h"
#include "common/memory.h"
#include "platform/registry/registry.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/etr.h"
#include "zov/builtins/registry_builtins.h"

namespace {

// A value larger than the read buffer cannot be read and reads as the empty string.
constexpr uint32_t kReadBufferSize = 8196;

uint8_t readBuffer[kReadBufferSize];

RV ReadMakerValue(platform::HKEY root, const std::string& sub_key, const std::string& name) {
  memset(readBuffer, 0, sizeof readBuffer);
  platform::HKEY keys[3];
  if (!OpenMakerKeys(root, sub_key, platform::kKeyRead, keys)) return MakeString("");
  uint32_t type = 0, size = kReadBufferSize;
  int32_t error = platform::RegQueryValueEx(keys[2], name, &type, readBuffer, &size);
  CloseMakerKeys(keys);
  if (error != 0) return MakeString("");
  if (type == platform::kRegSz) return MakeStringN(reinterpret_cast<const char*>(readBuffer),
                                                  static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(readBuffer), size)));
  if (type == platform::kRegBinary) return TupleFromETR(readBuffer, size);
  return MakeString("");
}

// Writes the value (a string, or an ETR image when image is set) and answers the empty
// string, or the failure text of the step that failed.
RV WriteMakerValue(platform::HKEY root, const std::string& sub_key, const std::string& name,
                   const std::string& text, const uint8_t* image) {
  char failure[1024] = "";
  platform::HKEY keys[3];
  int32_t error = 0;
  switch (CreateMakerKeys(root, sub_key, false, keys, &error)) {
    case 0:
      snprintf(failure, sizeof failure, "CheckRegistry: Cannot open registry because %d\n", error);
      break;
    case 1:
      snprintf(failure, sizeof failure, "CheckRegistry: Cannot create key Nrv because %d\n", error);
      break;
    case 2:
      snprintf(failure, sizeof failure, "SetRegistry: Cannot create key %s because %d", sub_key.c_str(), error);
      break;
    default:
      if (image) {
        if (platform::RegSetValueEx(keys[2], name, platform::kRegBinary, image, ETRSize(image)) != 0)
          snprintf(failure, sizeof failure, "RegSetValueEx: Cannot set value %s to binary value\n", name.c_str());
      } else if (platform::RegSetValueEx(keys[2], name, platform::kRegSz, text.c_str(),
                                         static_cast<uint32_t>(text.size() + 1)) != 0) {
        snprintf(failure, sizeof failure, "RegSetValueEx: Cannot set value %s to %s\n", name.c_str(), text.c_str());
      }
      CloseMakerKeys(keys);
  }
  return MakeString(failure);
}

RV SettingRead(Operand* operand, platform::HKEY root, const char* order_message, const char* type_message) {
  std::vector<RV> args = TupleArguments(operand, 2, order_message);
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV) ArgumentError(operand, type_message);
  return ReadMakerValue(root, StringOf(args[0]), StringOf(args[1]));
}

RV SettingWrite(Operand* operand, platform::HKEY root, const char* order_message, const char* type_message) {
  std::vector<RV> args = TupleArguments(operand, 3, order_message);
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV ||
      (args[2]->type != STRING_RV && args[2]->type != TUPLE_RV))
    ArgumentError(operand, type_message);
  std::string sub_key = StringOf(args[0]), name = StringOf(args[1]);
  if (args[2]->type == STRING_RV) return WriteMakerValue(root, sub_key, name, StringOf(args[2]), nullptr);
  uint8_t* image = MakeETR(args[2], operand);
  RV result = WriteMakerValue(root, sub_key, name, "", image);
  Deallocate(image);
  return result;
}

}  // namespace

RV NrvRegNode(Operand* operand, Operand*) {
  return SettingRead(operand, platform::kHkeyCurrentUser, "nrvreg requires tuple of order 2",
                     "nrvreg requires (string, string)");
}

RV HlmRegNode(Operand* operand, Operand*) {
  return SettingRead(operand, platform::kHkeyLocalMachine, "hlmreg requires tuple of order 2",
                     "hlmreg requires (string, string)");
}

RV NrvSetNode(Operand* operand, Operand*) {
  return SettingWrite(operand, platform::kHkeyCurrentUser, "nrvset requires tuple of order 3",
                      "nrvset requires (string, string, string|tuple)");
}

RV HlmSetNode(Operand* operand, Operand*) {
  return SettingWrite(operand, platform::kHkeyLocalMachine, "hlmset requires tuple of order 3",
                      "hlmset requires (string, string, string|tuple)");
}
