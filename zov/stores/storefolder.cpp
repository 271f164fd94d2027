// Opening the folder and files of a BINStore or ETRStore.
#include "zov/stores/storefolder.h"

#include <unistd.h>

#include <string>

#include "platform/base/lasterror.h"
#include "zov/stores/storeerror.h"

namespace {

// Creates the files as new, in order; on failure removes those made before, keeps the
// last error of the one that failed and names it in failed.
bool CreateFiles(const StorePath& folder, std::span<const NamedFile> files, std::string& failed) {
  for (size_t made = 0; made < files.size(); ++made) {
    StorePath path = folder.In(files[made].name);
    if (files[made].file->Open(path.path, StoreFile::Mode::kCreateNew)) continue;
    const uint32_t error = platform::GetLastError();
    for (size_t undo = 0; undo < made; ++undo) {
      unlink(folder.In(files[undo].name).path.c_str());
      files[undo].file->Close();
    }
    platform::SetLastError(error);
    failed = path.shown;
    return false;
  }
  return true;
}

}  // namespace

bool OpenStoreFolder(const StorePath& folder, std::span<const NamedFile> files,
                     const std::vector<CompactionSwap>& swaps, OpenerNames names) {
  if (!MakeFolder(folder.path)) {
    StoreOperandFailure(true, "%s can not create directory %s because ", names.keyword, names.store);
  }
  std::string step;
  if (!RecoverCompaction(folder, swaps, step)) StoreSystemFailure("%s %s - ", names.keyword, step.c_str());
  // A data file that cannot be opened, for whatever reason, is made anew with the others;
  // creation never replaces a file that is there.
  if (files[0].file->Open(folder.In(files[0].name).path, StoreFile::Mode::kExisting)) {
    ReopenStoreFiles(folder, files, names);
    return false;
  }
  if (!CreateFiles(folder, files, step)) {
    StoreSystemFailure("%s cant create %s because ", names.keyword, step.c_str());
  }
  return true;
}

void ReopenStoreFiles(const StorePath& folder, std::span<const NamedFile> files, OpenerNames names) {
  for (const NamedFile& named : files) {
    if (named.file->IsOpen()) continue;
    StorePath path = folder.In(named.name);
    if (!named.file->Open(path.path, StoreFile::Mode::kExisting)) {
      StoreSystemFailure("%s %s - ", names.keyword, path.shown.c_str());
    }
  }
}
