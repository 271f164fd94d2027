// Change notifications on a folder, as FindFirstChangeNotification gives them: the watch
// becomes signalled when a change of the kinds asked for happens in the folder (or, with
// subtree, in any folder below it, including folders made later) and stays signalled until
// it is re-armed. Changes after the last re-arm signal it again.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Kinds of change (Windows' FILE_NOTIFY_CHANGE_ values).
enum : uint32_t {
  kNotifyFileName = 0x1,   // a file made, deleted or renamed
  kNotifyDirName = 0x2,    // a folder made, deleted or renamed
  kNotifyAttributes = 0x4,
  kNotifySize = 0x8,
  kNotifyLastWrite = 0x10,
};

class FolderWatch {
 public:
  // nullptr with the last error set (2 or 3 for a missing folder, 87 for an empty filter).
  static std::unique_ptr<FolderWatch> Start(std::string_view folder, bool subtree, uint32_t filter);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once signalled; waits at most timeout_ms for a change (0: only looks; negative:
  // no limit). false after the time with last error 258.
  bool Wait(int32_t timeout_ms);
  // Forgets the changes seen so far; the watch waits for the next one.
  void Rearm();
  // A descriptor that polls readable when changes may be waiting.
  int Descriptor() const { return fd_; }

 private:
  FolderWatch(int fd, bool subtree, uint32_t filter);
  bool AddFolder(const std::string& path);
  // Watches every folder below path; answers which kinds of name (kNotifyFileName,
  // kNotifyDirName) it found there.
  uint32_t AddFoldersBelow(const std::string& path);
  // Reads the waiting events; true when one of them is of a kind asked for.
  bool TakeEvents();

  int fd_;
  bool subtree_;
  uint32_t filter_;
  bool signalled_ = false;
  std::map<int, std::string> folders_;  // watch descriptor -> folder path
};

}  // namespace platform
