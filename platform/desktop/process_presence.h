// Which processes of the desktop are alive: each process that uses the desktop holds an
// exclusive lock on its presence file for its whole life, so the lock dies with it, even
// under SIGKILL. Records that name a dead process are stale.
#pragma once
#include <cstdint>

namespace platform {

// Makes the calling process present (once; later calls do nothing). False when the desktop
// folder cannot be used.
bool AnnounceProcess();
bool IsProcessAlive(uint32_t pid);
// Removes the presence, socket and control files that ended processes left behind.
void RemoveStaleProcessFiles();

}  // namespace platform
