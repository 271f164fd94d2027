// A file of the desktop folder held under an exclusive open-file-description lock while one
// process reads or rewrites it: the window table, the atom table.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

class LockedFile {
 public:
  // Opens (creating, readable by the user alone) the file `name` of the desktop folder and
  // waits for its lock. ok() is false, with the last error set, when that failed.
  explicit LockedFile(const std::string& name);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int64_t Size() const;
  // Reads up to `size` bytes at `offset`; fewer at the end of the file.
  std::string Read(int64_t offset, size_t size) const;
  bool Write(int64_t offset, const void* data, size_t size);

 private:
  int fd_ = -1;
};

// The path of `name` inside the desktop folder.
std::string DesktopPath(const std::string& name);
// True while the open file `fd` is the one `path` names (it was not removed or replaced).
bool OpensPath(int fd, const std::string& path);

}  // namespace platform
