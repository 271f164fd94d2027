// Commit marker and renames of a store compaction.
#include "zov/stores/compaction.h"

#include "zov/stores/storefile.h"

namespace {

// The file is empty and its presence alone is the commit, so recovery must look for exactly the
// name that the commit created.
const char kMarkerName[] = "compaction.commit";

// Can be run again after a crash at any step. With two swaps and a crash after the first rename,
// the next run skips the first and renames the second. The marker goes last, after the folder sync
// has made the renames durable; removed earlier, it could leave a mixed store that recovery
// ignores.
bool FinishRenames(const StorePath& folder, const std::vector<CompactionSwap>& swaps,
                   std::string& step) {
  for (const CompactionSwap& swap : swaps) {
    StorePath from = folder.In(swap.new_name);
    if (!FileExists(from.path)) continue;  // moved before the crash
    step = from.shown;
    if (!RenameFile(from.path, folder.In(swap.name).path)) return false;
  }
  step = folder.shown;
  if (!SyncFolder(folder.path)) return false;
  StorePath marker = folder.In(kMarkerName);
  step = marker.shown;
  if (!RemoveFile(marker.path)) return false;
  step = folder.shown;
  return SyncFolder(folder.path);
}

}  // namespace

bool CommitCompaction(const StorePath& folder, const std::vector<CompactionSwap>& swaps,
                      std::string& step) {
  StorePath marker = folder.In(kMarkerName);
  step = marker.shown;
  StoreFile file;
  if (!file.Open(marker.path, StoreFile::Mode::kCreateNew) || !file.Sync()) return false;
  file.Close();
  step = folder.shown;
  // The marker's folder entry must be durable before the first rename.
  if (!SyncFolder(folder.path)) return false;
  return FinishRenames(folder, swaps, step);
}

bool RecoverCompaction(const StorePath& folder, const std::vector<CompactionSwap>& swaps,
                       std::string& step) {
  if (!FileExists(folder.In(kMarkerName).path)) return true;
  return FinishRenames(folder, swaps, step);
}
