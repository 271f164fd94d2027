// Opening a store kept in a folder of files (BINStore, ETRStore): the folder is made when
// missing, a compaction that a crash left half done is finished, and the files are opened,
// or all made anew when the data file cannot be opened. Failures throw StoreError with the
// messages of the store's open builtin.
#pragma once
#include <span>
#include <vector>

#include "zov/stores/compaction.h"
#include "zov/stores/storefile.h"

// One file of a store: its handle and its name inside the store's folder.
struct NamedFile {
  StoreFile* file;
  const char* name;
};

// How the store's open builtin names itself in messages, as "openbinstore" and "binstore".
struct OpenerNames {
  const char* keyword;
  const char* store;
};

// Opens the files, the data file first. Answers true when they were made anew, so that the
// caller writes the new store's first bytes. A creation that fails half way removes the
// files it made, so that no half-made store is left to be opened later.
bool OpenStoreFolder(const StorePath& folder, std::span<const NamedFile> files,
                     const std::vector<CompactionSwap>& swaps, OpenerNames names);
// Opens those of the files that are not open, as after a compaction.
void ReopenStoreFiles(const StorePath& folder, std::span<const NamedFile> files, OpenerNames names);
