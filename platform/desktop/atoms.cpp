// The atom table is the file "atoms" of the desktop folder: one name a line, atom 0xC000 +
// line number, read and extended under the file's lock.
#include "platform/desktop/atoms.h"

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"

#include <vector>

namespace platform {

namespace {

constexpr uint16_t kFirstAtom = 0xC000;
// The highest index is 0x3FFE, so the last atom is 0xFFFE and the sum with kFirstAtom still fits
// 16 bits.
constexpr size_t kMaxAtoms = 0x3FFF;
constexpr size_t kMaxNameLength = 255;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Cp1252Lower(static_cast<uint8_t>(a[i])) != Cp1252Lower(static_cast<uint8_t>(b[i])))
      return false;
  }
  return true;
}

// A line break inside a name would split it into two lines and shift the atom of every name added
// later.
bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameLength &&
         name.find_first_of(std::string("\n\0", 2)) == std::string::npos;
}

std::vector<std::string> ReadNames(const LockedFile& file) {
  std::vector<std::string> names;
  std::string all = file.Read(0, static_cast<size_t>(file.Size()));
  size_t start = 0;
  // Only text closed by a line break counts as a name; an unfinished last line is ignored.
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    names.push_back(all.substr(start, end - start));
  return names;
}

// The atom of `name`, adding it when `add` is set; 0 when it is missing or cannot be added.
uint16_t LookUp(const std::string& name, bool add) {
  if (!ValidName(name)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // The lock is held until return, so no other process using it can add a name between the search
  // and the write.
  LockedFile file("atoms");
  if (!file.ok()) return 0;
  std::vector<std::string> names = ReadNames(file);
  for (size_t i = 0; i < names.size(); ++i) {
    // The atom is the line's position, so lines may only be appended: removing or reordering them
    // would renumber names already handed out.
    if (SameName(names[i], name)) return static_cast<uint16_t>(kFirstAtom + i);
  }
  if (!add) {
    SetLastError(kErrorFileNotFound);
    return 0;
  }
  if (names.size() >= kMaxAtoms) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  std::string line = name + "\n";
  int64_t end = 0;
  // The write position comes from the complete names rather than the file size, so an unfinished
  // last line is overwritten instead of joined to the new name.
  for (const std::string& n : names) end += static_cast<int64_t>(n.size() + 1);
  if (!file.Write(end, line.data(), line.size())) return 0;
  return static_cast<uint16_t>(kFirstAtom + names.size());
}

}  // namespace

uint16_t GlobalAddAtom(const std::string& name) { return LookUp(name, true); }

uint16_t GlobalFindAtom(const std::string& name) { return LookUp(name, false); }

std::string GlobalGetAtomName(uint16_t atom) {
  LockedFile file("atoms");
  if (!file.ok()) return "";
  std::vector<std::string> names = ReadNames(file);
  // The lower bound is tested first, so the subtraction can't go negative.
  if (atom < kFirstAtom || atom - kFirstAtom >= static_cast<int>(names.size())) {
    SetLastError(kErrorInvalidHandle);
    return "";
  }
  return names[atom - kFirstAtom];
}

uint32_t RegisterWindowMessage(const std::string& name) { return GlobalAddAtom(name); }

}  // namespace platform
