// The shell-link writer: the header, the link information with the target's local path,
// the counted UTF-16 strings, and the terminal block.
#include "zov/builtins/shell_link.h"

#include "platform/base/cp1252.h"
#include "platform/files/file.h"
#include "platform/files/fileinfo.h"

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
// The class id of shell links, {00021401-0000-0000-C000-000000000046}, in its stored order.
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum : uint32_t {
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};

constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kVolumeIdHeaderSize = 0x10;
constexpr uint32_t kDriveFixed = 3;

void PutU16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutU64(std::string& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

// A string of the string data: its count of UTF-16 units, then the units. A cp1252 byte is
// one code point of the basic plane, so one unit.
void PutCountedString(std::string& out, std::string_view text) {
  PutU16(out, static_cast<uint32_t>(text.size()));
  for (char c : text) PutU16(out, platform::Cp1252ToCodePoint(static_cast<uint8_t>(c)));
}

// The link information: a fixed volume without a label and the target as its local base
// path (cp1252, as the system's code page holds it), with an empty common suffix.
std::string LinkInfo(const std::string& target) {
  std::string volume;
  PutU32(volume, kVolumeIdHeaderSize + 1);
  PutU32(volume, kDriveFixed);
  PutU32(volume, 0);  // serial number
  PutU32(volume, kVolumeIdHeaderSize);
  volume += '\0';  // the empty label

  const uint32_t volume_offset = kLinkInfoHeaderSize;
  const auto base_path_offset = static_cast<uint32_t>(volume_offset + volume.size());
  const auto suffix_offset = static_cast<uint32_t>(base_path_offset + target.size() + 1);
  const uint32_t size = suffix_offset + 1;
  std::string info;
  PutU32(info, size);
  PutU32(info, kLinkInfoHeaderSize);
  PutU32(info, kVolumeIdAndLocalBasePath);
  PutU32(info, volume_offset);
  PutU32(info, base_path_offset);
  PutU32(info, 0);  // no network location
  PutU32(info, suffix_offset);
  info += volume;
  info += target;
  info += '\0';
  info += '\0';  // the empty common path suffix
  return info;
}

}  // namespace

std::string ShellLinkBytes(const ShellLink& link) {
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.working_folder.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_file.empty()) flags |= kHasIconLocation;
  platform::FileInfo target{};
  if (!platform::GetFileInfo(link.target, &target)) target = {};

  std::string out;
  PutU32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClassId), sizeof kLinkClassId);
  PutU32(out, flags);
  PutU32(out, target.attributes);
  PutU64(out, target.times.creation);
  PutU64(out, target.times.access);
  PutU64(out, target.times.write);
  PutU32(out, static_cast<uint32_t>(target.size));
  PutU32(out, static_cast<uint32_t>(link.icon_file.empty() ? 0 : link.icon_index));
  PutU32(out, static_cast<uint32_t>(link.show_command));
  PutU16(out, 0);  // no hot key
  PutU16(out, 0);
  PutU64(out, 0);  // reserved

  out += LinkInfo(link.target);
  if (flags & kHasName) PutCountedString(out, link.description);
  if (flags & kHasWorkingDir) PutCountedString(out, link.working_folder);
  if (flags & kHasArguments) PutCountedString(out, link.arguments);
  if (flags & kHasIconLocation) PutCountedString(out, link.icon_file);
  PutU32(out, 0);  // the terminal block: no extra data
  return out;
}

bool WriteShellLink(const ShellLink& link, std::string_view path) {
  std::string bytes = ShellLinkBytes(link);
  platform::FileHandle file = platform::OpenFile(path, platform::kGenericWrite, 0, platform::kCreateAlways);
  if (file == platform::kInvalidFile) return false;
  uint32_t written = 0;
  bool ok = platform::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
            written == bytes.size();
  return platform::CloseFile(file) && ok;
}
