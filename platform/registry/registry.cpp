// Registry key handles: each open key is its root, the names of its path and the rights it
// was opened with. Every call reads the root's file afresh (or changes it under the writer's
// lock), so processes see each other's changes at once.
#include "platform/registry/registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/registry/regstore.h"

namespace platform {

namespace {

constexpr uint32_t kWriteRights = kKeySetValue | kKeyCreateSubKey;

struct OpenKey {
  RegistryRoot root;
  std::vector<std::string> path;
  uint32_t access;
};

std::mutex handles_mutex;
std::map<HKEY, OpenKey> open_keys;
HKEY next_handle = 0x100;

// The open key a handle stands for; the predefined roots are always open with every right
// (what a write may then do is decided by the root's file).
bool FindOpenKey(HKEY key, OpenKey* found) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) {
    *found = {key == kHkeyCurrentUser ? RegistryRoot::kCurrentUser : RegistryRoot::kLocalMachine, {}, kKeyAllAccess};
    return true;
  }
  std::lock_guard<std::mutex> hold(handles_mutex);
  auto it = open_keys.find(key);
  if (it == open_keys.end()) return false;
  *found = it->second;
  return true;
}

HKEY AddHandle(OpenKey key) {
  std::lock_guard<std::mutex> hold(handles_mutex);
  HKEY handle = next_handle;
  next_handle += 4;
  open_keys.emplace(handle, std::move(key));
  return handle;
}

std::vector<std::string> JoinPath(const std::vector<std::string>& base, std::string_view sub_key) {
  std::vector<std::string> path = base;
  for (std::string& name : SplitKeyPath(sub_key)) path.push_back(std::move(name));
  return path;
}

RegistryKey* Walk(RegistryKey* key, const std::vector<std::string>& path) {
  for (const std::string& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Runs look on the key of an open handle, as read from the root's file now.
template <typename Look>
int32_t ReadKey(HKEY handle, Look look) {
  OpenKey open;
  if (!FindOpenKey(handle, &open)) return kErrorInvalidHandle;
  std::unique_ptr<RegistryKey> tree;
  uint32_t error = LoadRegistry(open.root, &tree);
  if (error != 0) return static_cast<int32_t>(error);
  RegistryKey* key = Walk(tree.get(), open.path);
  return key ? look(key) : kErrorKeyDeleted;
}

// Runs change on the key of an open handle that holds the right needed, under the writer's
// lock; the file is rewritten when change answers 0.
template <typename Change>
int32_t ChangeKey(HKEY handle, uint32_t right, Change change) {
  OpenKey open;
  if (!FindOpenKey(handle, &open)) return kErrorInvalidHandle;
  if (!(open.access & right)) return kErrorAccessDenied;
  return static_cast<int32_t>(UpdateRegistry(open.root, [&](RegistryKey* tree) -> uint32_t {
    RegistryKey* key = Walk(tree, open.path);
    return key ? static_cast<uint32_t>(change(key)) : static_cast<uint32_t>(kErrorKeyDeleted);
  }));
}

}  // namespace

int32_t RegOpenKeyEx(HKEY key, std::string_view sub_key, uint32_t access, HKEY* result) {
  *result = 0;
  OpenKey open;
  if (!FindOpenKey(key, &open)) return kErrorInvalidHandle;
  if ((access & kWriteRights) && !MayWriteRegistry(open.root)) return kErrorAccessDenied;
  std::vector<std::string> path = JoinPath(open.path, sub_key);
  int32_t error = ReadKey(key, [&](RegistryKey* from) {
    return Walk(from, SplitKeyPath(sub_key)) ? 0 : static_cast<int32_t>(kErrorFileNotFound);
  });
  if (error != 0) return error;
  *result = AddHandle({open.root, std::move(path), access});
  return 0;
}

int32_t RegCreateKeyEx(HKEY key, std::string_view sub_key, std::string_view class_name, uint32_t access,
                       HKEY* result, uint32_t* disposition) {
  *result = 0;
  OpenKey open;
  if (!FindOpenKey(key, &open)) return kErrorInvalidHandle;
  std::vector<std::string> names = SplitKeyPath(sub_key);
  int32_t error = ReadKey(key, [&](RegistryKey* from) {
    return Walk(from, names) ? 0 : static_cast<int32_t>(kErrorFileNotFound);
  });
  if (error == 0 && (access & kWriteRights) && !MayWriteRegistry(open.root)) return kErrorAccessDenied;
  if (error == 0) {
    *disposition = kRegOpenedExistingKey;
  } else if (error == kErrorFileNotFound) {
    error = ChangeKey(key, kKeyCreateSubKey, [&](RegistryKey* from) {
      for (const std::string& name : names) {
        bool made;
        from = from->AddSubkey(name, &made);
        if (made) from->set_class_name(std::string(class_name));
      }
      return 0;
    });
    *disposition = kRegCreatedNewKey;
  }
  if (error != 0) return error;
  *result = AddHandle({open.root, JoinPath(open.path, sub_key), access});
  return 0;
}

int32_t RegCloseKey(HKEY key) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) return 0;
  std::lock_guard<std::mutex> hold(handles_mutex);
  return open_keys.erase(key) ? 0 : static_cast<int32_t>(kErrorInvalidHandle);
}

int32_t RegDeleteKey(HKEY key, std::string_view sub_key) {
  OpenKey open;
  if (!FindOpenKey(key, &open)) return kErrorInvalidHandle;
  std::vector<std::string> path = JoinPath(open.path, sub_key);
  if (path.empty()) return kErrorAccessDenied;  // a root is never deleted
  if (!MayWriteRegistry(open.root)) return kErrorAccessDenied;
  // Deleting needs a right on the key deleted, not on the handle it is named through.
  return static_cast<int32_t>(UpdateRegistry(open.root, [&](RegistryKey* tree) -> uint32_t {
    RegistryKey* parent = Walk(tree, std::vector<std::string>(path.begin(), path.end() - 1));
    RegistryKey* doomed = parent ? parent->FindSubkey(path.back()) : nullptr;
    if (!doomed) return Walk(tree, open.path) ? kErrorFileNotFound : static_cast<uint32_t>(kErrorKeyDeleted);
    if (doomed->SubkeyCount() != 0) return kErrorAccessDenied;
    parent->RemoveSubkey(path.back());
    return 0;
  }));
}

int32_t RegDeleteValue(HKEY key, std::string_view name) {
  return ChangeKey(key, kKeySetValue, [&](RegistryKey* from) {
    return from->RemoveValue(name) ? 0 : static_cast<int32_t>(kErrorFileNotFound);
  });
}

int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type, const void* data, uint32_t size) {
  std::string bytes(static_cast<const char*>(data), data ? size : 0);
  return ChangeKey(key, kKeySetValue, [&](RegistryKey* from) {
    from->SetValue(name, type, bytes);
    return 0;
  });
}

int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, void* data, uint32_t* size) {
  return ReadKey(key, [&](RegistryKey* from) -> int32_t {
    const RegistryValue* value = from->FindValue(name);
    if (!value) return kErrorFileNotFound;
    if (type) *type = value->type;
    uint32_t room = size ? *size : 0;
    uint32_t length = static_cast<uint32_t>(value->data.size());
    if (size) *size = length;
    if (!data) return 0;
    if (length > room) return kErrorMoreData;
    memcpy(data, value->data.data(), length);
    return 0;
  });
}

int32_t RegEnumKeyEx(HKEY key, uint32_t index, std::string* name, std::string* class_name) {
  return ReadKey(key, [&](RegistryKey* from) -> int32_t {
    if (index >= from->SubkeyCount()) return kErrorNoMoreItems;
    *name = from->Subkey(index).name();
    *class_name = from->Subkey(index).class_name();
    return 0;
  });
}

int32_t RegEnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type, std::string* data) {
  return ReadKey(key, [&](RegistryKey* from) -> int32_t {
    if (index >= from->ValueCount()) return kErrorNoMoreItems;
    *name = from->Value(index).name;
    *type = from->Value(index).type;
    *data = from->Value(index).data;
    return 0;
  });
}

}  // namespace platform
