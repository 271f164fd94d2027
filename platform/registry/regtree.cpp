// The in-memory registry tree and its text form. The file holds one header line, then one
// line per key ("K path"), its class ("C text") and its values ("V type hexdata name"), in
// tree order. Names and texts escape every byte outside '!'..'~' and '%' as %XX, so a line
// splits on blanks and any name survives.
#include "platform/registry/regtree.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/cp1252.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "TARVO REGISTRY 1";

// "My Key" becomes "My%20Key". The loop variable is unsigned so that a byte such as 0xE9 prints as
// %E9 and not as a sign-extended number.
std::string Escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape and also takes lower case digits. Bytes that are not part of an escape pass
// through unchanged.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" has size 3 and
    // gives "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Writes "-" for no bytes, so the data field of a value line is visible even when the value is
// empty.
std::string Hex(std::string_view bytes) {
  if (bytes.empty()) return "-";
  std::string out;
  for (unsigned char c : bytes) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text == "-") return std::string();
  // Each byte takes two digits: "4142" gives "AB", and "414" is refused.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// Writes a key before its sub keys, each line carrying the full path from the root. The root has
// the empty path and gives the line "K ". A value's name comes last and may be empty, in which
// case the line ends in a blank.
void WriteKey(const RegistryKey& key, const std::string& path, std::string* out) {
  *out += "K " + path + "\n";
  if (!key.class_name().empty()) *out += "C " + Escape(key.class_name()) + "\n";
  for (size_t i = 0; i < key.ValueCount(); i++) {
    const RegistryValue& value = key.Value(i);
    *out += "V " + std::to_string(value.type) + " " + Hex(value.data) + " " + Escape(value.name) + "\n";
  }
  for (size_t i = 0; i < key.SubkeyCount(); i++) {
    const RegistryKey& sub = key.Subkey(i);
    // Keys directly below the root get no leading backslash. Names are escaped one by one, so the
    // backslashes added here stay separators.
    WriteKey(sub, path.empty() ? Escape(sub.name()) : path + "\\" + Escape(sub.name()), out);
  }
}

// Splits off the next blank-separated field of rest.
std::string_view NextField(std::string_view* rest) {
  // Without a blank the whole rest is the field and rest becomes empty. Two blanks in a row give
  // an empty field between them.
  size_t blank = rest->find(' ');
  std::string_view field = rest->substr(0, blank);
  *rest = blank == std::string_view::npos ? std::string_view() : rest->substr(blank + 1);
  return field;
}

}  // namespace

// Upper casing decides the order as well as equality: "a" sorts before "_" because it compares as
// "A". When one name begins the other, the shorter comes first.
int CompareRegistryNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    uint8_t x = Cp1252Upper(static_cast<uint8_t>(a[i])), y = Cp1252Upper(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first position whose name is not less than name, or the count of sub keys when there is
// none. The binary search relies on subkeys_ being sorted by CompareRegistryNames, so every
// insertion must go through this position.
size_t RegistryKey::SubkeyPosition(std::string_view name) const {
  auto at = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                             [](const std::unique_ptr<RegistryKey>& key, std::string_view wanted) {
                               return CompareRegistryNames(key->name(), wanted) < 0;
                             });
  return static_cast<size_t>(at - subkeys_.begin());
}

RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  size_t at = SubkeyPosition(name);
  if (at < subkeys_.size() && CompareRegistryNames(subkeys_[at]->name(), name) == 0) return subkeys_[at].get();
  return nullptr;
}

// An existing key keeps its spelling. The returned pointer stays good when siblings are added,
// since the vector moves only the owning pointers, and ends when the key or a key above it is
// removed.
RegistryKey* RegistryKey::AddSubkey(std::string_view name, bool* made) {
  size_t at = SubkeyPosition(name);
  *made = !(at < subkeys_.size() && CompareRegistryNames(subkeys_[at]->name(), name) == 0);
  if (*made) subkeys_.insert(subkeys_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<RegistryKey>(std::string(name)));
  return subkeys_[at].get();
}

// Destroys the key with everything below it, without asking whether it has sub keys. A caller that
// must keep such keys has to check first.
bool RegistryKey::RemoveSubkey(std::string_view name) {
  size_t at = SubkeyPosition(name);
  if (at == subkeys_.size() || CompareRegistryNames(subkeys_[at]->name(), name) != 0) return false;
  subkeys_.erase(subkeys_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

// The pointer leads into values_, so adding or removing a value may invalidate it.
const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  for (const RegistryValue& value : values_)
    if (CompareRegistryNames(value.name, name) == 0) return &value;
  return nullptr;
}

// A value set again keeps its place in the enumeration and its first spelling; only type and data
// change.
void RegistryKey::SetValue(std::string_view name, uint32_t type, std::string data) {
  for (RegistryValue& value : values_) {
    if (CompareRegistryNames(value.name, name) == 0) {
      value.type = type;
      value.data = std::move(data);
      return;
    }
  }
  values_.push_back({std::string(name), type, std::move(data)});
}

bool RegistryKey::RemoveValue(std::string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (CompareRegistryNames(it->name, name) == 0) {
      // The later values move down one index, which matters to a caller enumerating while it
      // deletes.
      values_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  // For "A\\B" with two backslashes, start goes 0, 2, 3 and then 5, past the size of 4. The empty
  // piece at 2 is skipped, leaving "A" and "B".
  while (start <= path.size()) {
    size_t slash = path.find('\\', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

// Stops at the first missing name and makes nothing, unlike the AddSubkey walk in
// ParseRegistryText.
RegistryKey* FindKeyPath(RegistryKey* key, std::string_view path) {
  for (const std::string& name : SplitKeyPath(path)) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// Even a root without keys gives the header and the line "K ", so the result is never empty.
std::string RegistryText(const RegistryKey& root) {
  std::string out = std::string(kHeader) + "\n";
  WriteKey(root, "", &out);
  return out;
}

std::optional<std::unique_ptr<RegistryKey>> ParseRegistryText(std::string_view text) {
  auto root = std::make_unique<RegistryKey>("");
  if (text.empty()) return root;
  size_t end = text.find('\n');
  if (end == std::string_view::npos || text.substr(0, end) != kHeader) return std::nullopt;
  // Stays null until the first key line, so a class or value line before it is treated as damage.
  RegistryKey* key = nullptr;
  for (size_t start = end + 1; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;  // a cut last line
    std::string_view rest = text.substr(start, end - start);
    std::string_view kind = NextField(&rest);
    if (kind == "K") {
      key = root.get();
      // The path is split before the names are unescaped, so an escaped backslash (%5C) stays
      // inside its name. Keys on the way that have no line of their own are made here.
      for (const std::string& escaped : SplitKeyPath(rest)) {
        std::optional<std::string> name = Unescape(escaped);
        if (!name || name->empty()) return std::nullopt;
        bool made;
        key = key->AddSubkey(*name, &made);
      }
    } else if (kind == "C" && key) {
      std::optional<std::string> class_name = Unescape(rest);
      if (!class_name) return std::nullopt;
      key->set_class_name(*class_name);
    } else if (kind == "V" && key) {
      std::string_view type_text = NextField(&rest);
      std::optional<std::string> data = Unhex(NextField(&rest));
      std::optional<std::string> name = Unescape(rest);
      if (type_text.empty() || type_text.size() > 10 ||
          type_text.find_first_not_of("0123456789") != std::string_view::npos || !data || !name)
        return std::nullopt;
      // At most ten digits get this far, so stoull cannot overflow. 4294967295 passes, and
      // 9999999999 is refused by the check below.
      uint64_t type = std::stoull(std::string(type_text));
      if (type > UINT32_MAX) return std::nullopt;
      // When two lines name the same value, the later one wins.
      key->SetValue(*name, static_cast<uint32_t>(type), std::move(*data));
    } else {
      return std::nullopt;
    }
  }
  return root;
}

}  // namespace platform
