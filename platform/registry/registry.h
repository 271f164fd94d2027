// The registry as the programs use it: key handles, typed values and enumeration by index,
// over the two root files of regstore.h. Every call answers 0 or a Windows error code, as the
// Windows registry calls do (they do not set the last error).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using HKEY = uint32_t;
// The predefined roots; only the current user's and the local machine's are kept.
constexpr HKEY kHkeyClassesRoot = 0x80000000u;
constexpr HKEY kHkeyCurrentUser = 0x80000001u;
constexpr HKEY kHkeyLocalMachine = 0x80000002u;
constexpr HKEY kHkeyUsers = 0x80000003u;

// Value types.
enum : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// Access rights of a handle.
enum : uint32_t {
  kKeyQueryValue = 0x1,
  kKeySetValue = 0x2,
  kKeyCreateSubKey = 0x4,
  kKeyEnumerateSubKeys = 0x8,
  kKeyRead = 0x20019,
  kKeyWrite = 0x20006,
  kKeyAllAccess = 0xF003F,
};

// Dispositions of RegCreateKeyEx.
enum : uint32_t { kRegCreatedNewKey = 1, kRegOpenedExistingKey = 2 };

// Error codes the registry answers besides the file errors.
enum : int32_t { kErrorBadDb = 1009, kErrorKeyDeleted = 1018 };

// Opens the key at sub_key (backslash-separated, may be empty) below key. Asking for any
// write right fails with 5 where the root's file may not be written.
int32_t RegOpenKeyEx(HKEY key, std::string_view sub_key, uint32_t access, HKEY* result);
// Opens the key, making it and any missing key on the way (with class_name on the last).
int32_t RegCreateKeyEx(HKEY key, std::string_view sub_key, std::string_view class_name, uint32_t access,
                       HKEY* result, uint32_t* disposition);
int32_t RegCloseKey(HKEY key);
// Deletes a key that has no sub keys (5 when it has).
int32_t RegDeleteKey(HKEY key, std::string_view sub_key);
int32_t RegDeleteValue(HKEY key, std::string_view name);
int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type, const void* data, uint32_t size);
// Copies the value into data (size: room in, bytes of the value out); 234 when it does not
// fit, 2 when there is no such value. data may be null to ask for the size.
int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, void* data, uint32_t* size);
// The index-th sub key (name order) or value (order first set); 259 past the last.
int32_t RegEnumKeyEx(HKEY key, uint32_t index, std::string* name, std::string* class_name);
int32_t RegEnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type, std::string* data);

}  // namespace platform
