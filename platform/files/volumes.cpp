// Drive letters, drive types from the file system's magic number, and volume labels from the
// block devices udev names in /dev/disk/by-label.
#include "platform/files/volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cctype>
#include <cerrno>
#include <optional>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {

// File systems by statfs magic number.
struct FileSystemKind {
  // Kept in 32 bits because GetDriveType casts f_type to the same width; values with the top bit
  // set would otherwise differ where f_type is sign-extended.
  uint32_t magic;
  uint32_t drive_type;
};
// A file system not listed here counts as kDriveFixed.
constexpr FileSystemKind kKinds[] = {
    {0x6969, kDriveRemote},      {0x517B, kDriveRemote},     {0xFF534D42, kDriveRemote},
    {0xFE534D42, kDriveRemote},  {0x01021994, kDriveRamdisk}, {0x858458F6, kDriveRamdisk},
    {0x9660, kDriveCdrom},       {0x15013346, kDriveCdrom},
};

// udev writes characters other than letters, digits and a few marks as \xNN.
std::string UnescapeLabel(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    // The bound makes sure both hex digits are there; an incomplete escape is copied as it stands.
    // "My\x20Disk" becomes "My Disk": the loop's own step and the 3 added below pass the four
    // characters.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The drive's folder of a root "X:\" (or "X:").
std::optional<std::string> DriveFolder(std::string_view root) {
  // Whatever follows the colon is ignored, so a full path works like a root.
  if (root.size() < 2 || root[1] != ':') return std::nullopt;
  auto drive = ProcessPathMapper().drives().find(static_cast<char>(Cp1252Upper(static_cast<uint8_t>(root[0]))));
  if (drive == ProcessPathMapper().drives().end()) return std::nullopt;
  return drive->second;
}

}  // namespace

// With drives C and D the result is 4 + 8 = 12.
uint32_t GetLogicalDrives() {
  uint32_t bits = 0;
  for (const auto& [letter, folder] : ProcessPathMapper().drives())
    if (letter >= 'A' && letter <= 'Z') bits |= 1u << (letter - 'A');
  return bits;
}

uint32_t GetDriveType(std::string_view root) {
  std::optional<std::string> folder = DriveFolder(root);
  struct statfs fs;
  // The missing letter is tested first, since folder may be dereferenced only when it has a value.
  if (!folder || statfs(folder->c_str(), &fs) != 0) return kDriveNoRootDir;
  for (const FileSystemKind& kind : kKinds)
    if (static_cast<uint32_t>(fs.f_type) == kind.magic) return kind.drive_type;
  return kDriveFixed;
}

bool GetVolumeLabel(std::string_view root, std::string* label) {
  label->clear();
  std::optional<std::string> folder = DriveFolder(root);
  struct stat st;
  if (!folder) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  if (stat(folder->c_str(), &st) != 0) {
    // By now the letter is known, so a missing folder is reported as a missing path, not a missing
    // file.
    SetLastError(errno == ENOENT ? kErrorPathNotFound : FileErrorFromErrno(errno));
    return false;
  }
  // Without this directory the label stays empty and the call still succeeds.
  if (DIR* labels = opendir("/dev/disk/by-label")) {
    while (const dirent* entry = readdir(labels)) {
      struct stat device;
      std::string path = std::string("/dev/disk/by-label/") + entry->d_name;
      // stat follows the link to the block device, whose own number (st_rdev) must equal the
      // number of the device that holds the drive's folder (st_dev).
      if (entry->d_name[0] != '.' && stat(path.c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
          device.st_rdev == st.st_dev) {
        *label = Utf8ToCp1252(UnescapeLabel(entry->d_name));
        break;
      }
    }
    closedir(labels);
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace platform
