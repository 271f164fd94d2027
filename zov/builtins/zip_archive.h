// A zip archive opened by a script: open in one of four modes, add a file (compressed at
// level 9 under its own name, reporting progress into an integer), extract every entry into a
// folder, close. Every add is written to the file at once, so an archive holds all that was
// added even when the script ends without closing it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "zov/builtins/zip_library.h"

class ZipArchive {
 public:
  // The archive, or null with the reason in failure: "INVALID OPEN PARAMETER" for a mode
  // outside 0-3, else the library's description or the last error's name. Modes: 0 open
  // an existing archive, 1 open it read-only, 2 create (replacing any file of that name),
  // 3 create one spanning volumes (not supported).
  static std::unique_ptr<ZipArchive> Open(std::string_view path, int32_t mode, std::string& failure);
  ~ZipArchive();

  // Adds the file under its name without its folder, replacing an entry of that name. While
  // the file is compressed its percentage goes into *progress (when not null). False when
  // the archive is read-only or the file cannot be read or written: the archive is then as
  // it was before.
  bool Add(std::string_view file, int32_t* progress);
  // Extracts every entry into the folder (made when missing), keeping the entries' folders.
  // False at the first entry that cannot be extracted, among them every entry whose name
  // would lead out of the folder.
  bool ExtractAll(std::string_view folder);

 private:
  ZipArchive(const ZipLibrary* zip, zip_t* archive, std::string path, bool readOnly)
      : zip_(zip), archive_(archive), path_(std::move(path)), readOnly_(readOnly) {}
  bool WriteOut();
  bool ExtractEntry(zip_uint64_t index, std::string_view folder);

  const ZipLibrary* zip_;
  zip_t* archive_;  // null when writing an add out left the archive unreadable
  std::string path_;
  bool readOnly_;
};
