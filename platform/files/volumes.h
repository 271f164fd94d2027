// The drives of the drive table as Windows reports them: which letters exist, what kind of
// storage each is on, and the label of its volume.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Drive types (GetDriveType's values).
enum : uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

// Bit i set for each drive letter 'A' + i of the drive table.
uint32_t GetLogicalDrives();
// The type of the drive whose root ("C:\") is given: from the file system its folder is on;
// kDriveNoRootDir when the letter is not a drive or its folder is missing.
uint32_t GetDriveType(std::string_view root);
// The label of the volume the drive's folder is on (the empty text for a volume without
// one); false, with the last error set, when the folder cannot be reached.
bool GetVolumeLabel(std::string_view root, std::string* label);

}  // namespace platform
