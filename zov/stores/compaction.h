// Swapping a compacted store's new files into place so that a crash at any moment leaves
// either the whole old store or the whole new one.
//
// The new files are complete and synced before CommitCompaction is called. It then writes a
// commit marker into the folder; from that moment the new files are the store. The renames
// that follow are finished by RecoverCompaction when the process dies half way, which every
// opening of the store runs first. New files found without a marker are an unfinished
// compaction and are left for the next one to replace: the old files are still whole.
#pragma once
#include <string>
#include <vector>

#include "zov/stores/storefile.h"

struct CompactionSwap {
  std::string new_name;  // the compacted file, inside the folder
  std::string name;      // the store file it replaces
};

// Returns false with the last error set when a step fails; step names the failed file as
// messages show it.
bool CommitCompaction(const StorePath& folder, const std::vector<CompactionSwap>& swaps,
                      std::string& step);
bool RecoverCompaction(const StorePath& folder, const std::vector<CompactionSwap>& swaps,
                       std::string& step);
