// The maker's key walk: Software, then the maker, then the program's own key.
#include "common/makerkeys.h"

namespace {

// Walks three registry levels, opening each below the handle from the step before and filling keys
// from the top down. Either all three handles are open and the caller releases them with
// CloseMakerKeys, or the failing step closes the earlier ones and returns its index. The root
// handle stays the caller's.
constexpr std::string_view kMakerKey = "Quillan Computer";

// Closes the first opened handles, deepest first; 0 closes nothing.
void CloseOpened(platform::HKEY keys[3], int32_t opened) {
  for (int32_t i = opened - 1; i >= 0; i--) platform::RegCloseKey(keys[i]);
}

}  // namespace

bool OpenMakerKeys(platform::HKEY root, std::string_view sub_key, uint32_t access, platform::HKEY keys[3]) {
  int32_t error = 0;
  // Success is -1, so step 0 counts as a failure.
  return OpenMakerKeysAt(root, sub_key, access, keys, &error) < 0;
}

int32_t OpenMakerKeysAt(platform::HKEY root, std::string_view sub_key, uint32_t access, platform::HKEY keys[3],
                        int32_t* error) {
  const std::string_view names[3] = {"Software", kMakerKey, sub_key};
  platform::HKEY parent = root;
  for (int32_t i = 0; i < 3; i++) {
    *error = platform::RegOpenKeyEx(parent, names[i], access, &keys[i]);
    if (*error != 0) {
      // Here i equals the number of keys already open: a failure at step 2 closes keys[1], then
      // keys[0].
      CloseOpened(keys, i);
      return i;
    }
    parent = keys[i];
  }
  return -1;
}

int32_t CreateMakerKeys(platform::HKEY root, std::string_view sub_key, bool create_software, platform::HKEY keys[3],
                        int32_t* error) {
  const std::string_view names[3] = {"Software", kMakerKey, sub_key};
  platform::HKEY parent = root;
  for (int32_t i = 0; i < 3; i++) {
    uint32_t disposition = 0;
    *error = i == 0 && !create_software
                 ? platform::RegOpenKeyEx(parent, names[i], platform::kKeyAllAccess, &keys[i])
                 : platform::RegCreateKeyEx(parent, names[i], "", platform::kKeyAllAccess, &keys[i], &disposition);
    if (*error != 0) {
      CloseOpened(keys, i);
      return i;
    }
    parent = keys[i];
  }
  return -1;
}

void CloseMakerKeys(platform::HKEY keys[3]) { CloseOpened(keys, 3); }
