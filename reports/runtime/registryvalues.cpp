// A report's registry values. The keys opened are closed again after each call.
#include "reports/runtime/registryvalues.h"

#include <cstring>

#include "common/failure.h"
#include "common/makerkeys.h"

namespace {

// Bounds the stack buffer that RegistryValue offers to the query.
constexpr uint32_t kMostValueBytes = 256;

// What a failed step of the walk to the key tells, in the step's order.
constexpr const char* kReadFailures[] = {
    "Registry: Cannot open key HKEY_CURENT_USER because %d\n",
    "Registry: Cannot open key Quillan Computer because %d\n",
    "Registry: Cannot open key Product because %d\n",
};
// CreateMakerKeys answers the number of the step that failed, which picks the text here, so the
// order must follow its steps: 0 the root, 1 the maker's key, 2 the report's own key.
constexpr const char* kWriteFailures[] = {
    "CheckRegistry: Cannot open key HKEY_CURENT_USER because %d\n",
    "CheckRegistry: Cannot create key Nrv because %d\n",
    "CheckRegistry: Cannot create key TARVO32 because %d\n",
};

}  // namespace

std::string RegistryValue(const char* key, const char* valueName) {
  platform::HKEY keys[3];
  int32_t error = 0;
  // A negative answer means that all three keys are open; keys[2] is the innermost, the one that
  // holds the values.
  int32_t failed = OpenMakerKeysAt(platform::kHkeyCurrentUser, key, platform::kKeyRead, keys, &error);
  if (failed >= 0) {
    Warning(kReadFailures[failed], error);
    return "";
  }
  char value[kMostValueBytes] = {};
  uint32_t type = 0;
  uint32_t size = sizeof value;
  int32_t queried = platform::RegQueryValueEx(keys[2], valueName, &type, value, &size);
  // Closing before the result is looked at covers the failed query as well as the good one.
  CloseMakerKeys(keys);
  if (queried != 0) {
    Warning("Registry: Cannot query value\n");
    return "";
  }
  // The text ends at its first NUL or at the stored size, whichever comes first, so a value stored
  // without a NUL is not read past its end: "abc" and a NUL, size 4, gives 3 characters.
  return std::string(value, strnlen(value, size));
}

void CheckRegistry(const char* key, const char* valueName, const char* text) {
  platform::HKEY keys[3];
  int32_t error = 0;
  int32_t failed = CreateMakerKeys(platform::kHkeyCurrentUser, key, false, keys, &error);
  if (failed >= 0) {
    Warning(kWriteFailures[failed], error);
    return;
  }
  // The size counts the closing NUL, so "abc" is stored as 4 bytes.
  if (platform::RegSetValueEx(keys[2], valueName, platform::kRegSz, text, static_cast<uint32_t>(std::strlen(text) + 1)) != 0)
    Warning("CheckRegistry: Cannot set value %s to %s\n", valueName, text);
  CloseMakerKeys(keys);
}
