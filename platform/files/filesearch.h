// Listing the files that match a pattern ("C:\Docs\*.txt"), one at a time.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/fileinfo.h"

namespace platform {

struct FindData {
  std::string name;  // Windows-1252
  FileInfo info;
};

class FileSearch {
 public:
  // The search and its first match. nullptr when nothing matches (last error 2) or the
  // folder is missing (3). The last name of the pattern may hold '*' and '?'.
  static std::unique_ptr<FileSearch> Start(std::string_view pattern, FindData* first);
  ~FileSearch();
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // The next match; false with last error 18 when there is none.
  bool Next(FindData* data);

 private:
  FileSearch(void* dir, std::string pattern);
  void* dir_;  // DIR*
  std::string pattern_;
};

}  // namespace platform
