// The keys and values of one registry root held in memory, and the text file form they are
// stored in. Key and value names compare without regard to case (Windows-1252 case) and keep
// the spelling they were made with.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryValue {
  std::string name;
  uint32_t type = 0;
  std::string data;  // the value's bytes as stored
};

class RegistryKey {
 public:
  explicit RegistryKey(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const std::string& class_name() const { return class_name_; }
  void set_class_name(std::string class_name) { class_name_ = std::move(class_name); }

  // Sub keys in name order ignoring case, as Windows enumerates them.
  RegistryKey* FindSubkey(std::string_view name) const;
  // The sub key of that name, made when missing; *made tells which.
  RegistryKey* AddSubkey(std::string_view name, bool* made);
  bool RemoveSubkey(std::string_view name);
  size_t SubkeyCount() const { return subkeys_.size(); }
  const RegistryKey& Subkey(size_t index) const { return *subkeys_[index]; }

  // Values in the order they were first set.
  const RegistryValue* FindValue(std::string_view name) const;
  void SetValue(std::string_view name, uint32_t type, std::string data);
  bool RemoveValue(std::string_view name);
  size_t ValueCount() const { return values_.size(); }
  const RegistryValue& Value(size_t index) const { return values_[index]; }

 private:
  size_t SubkeyPosition(std::string_view name) const;

  std::string name_;
  std::string class_name_;
  std::vector<std::unique_ptr<RegistryKey>> subkeys_;
  std::vector<RegistryValue> values_;
};

// Compares two names as the registry does: Windows-1252 upper case, byte by byte.
int CompareRegistryNames(std::string_view a, std::string_view b);

// The key a path of names separated by backslashes leads to below key; null when a name is
// missing. An empty path (or one of only backslashes) is key itself.
RegistryKey* FindKeyPath(RegistryKey* key, std::string_view path);
// The names of a path, empty names (doubled or outer backslashes) left out.
std::vector<std::string> SplitKeyPath(std::string_view path);

// The text form of a whole root, and back. Parsing answers nullopt for a damaged text.
std::string RegistryText(const RegistryKey& root);
std::optional<std::unique_ptr<RegistryKey>> ParseRegistryText(std::string_view text);

}  // namespace platform
