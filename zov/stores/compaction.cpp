// Commit marker and renames of a store compaction.
#include "zov/stores/compaction.h"

#include "zov/stores/storefile.h"

namespace {

const char kMarkerName[] = "compaction.commit";

bool FinishRenames(const std::string& folder, const std::vector<CompactionSwap>& swaps,
                   std::string& step) {
  for (const CompactionSwap& swap : swaps) {
    std::string from = JoinPath(folder, swap.new_name);
    if (!FileExists(from)) continue;  // moved before the crash
    step = from;
    if (!RenameFile(from, JoinPath(folder, swap.name))) return false;
  }
  step = folder;
  if (!SyncFolder(folder)) return false;
  std::string marker = JoinPath(folder, kMarkerName);
  step = marker;
  if (!RemoveFile(marker)) return false;
  step = folder;
  return SyncFolder(folder);
}

}  // namespace

bool CommitCompaction(const std::string& folder, const std::vector<CompactionSwap>& swaps,
                      std::string& step) {
  std::string marker = JoinPath(folder, kMarkerName);
  step = marker;
  StoreFile file;
  if (!file.Open(marker, StoreFile::Mode::kCreateNew) || !file.Sync()) return false;
  file.Close();
  step = folder;
  if (!SyncFolder(folder)) return false;
  return FinishRenames(folder, swaps, step);
}

bool RecoverCompaction(const std::string& folder, const std::vector<CompactionSwap>& swaps,
                       std::string& step) {
  if (!FileExists(JoinPath(folder, kMarkerName))) return true;
  return FinishRenames(folder, swaps, step);
}
