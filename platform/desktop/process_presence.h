// Which processes of the desktop are alive: each process that uses the desktop holds an
// exclusive lock on its presence file for its whole life, so the lock dies with it, even
// under SIGKILL. Records that name a dead process are stale.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Names of a process's files in the desktop folder: its presence "p<pid>.live", its socket
// "p<pid>.sock" and its control socket "c<pid>.ctl".
std::string PresenceFileName(uint32_t pid);
std::string ProcessSocketName(uint32_t pid);
std::string ControlSocketName(uint32_t pid);

// Makes the calling process present (once; later calls do nothing). False when the desktop
// folder cannot be used.
bool AnnounceProcess();
bool IsProcessAlive(uint32_t pid);
// Removes the presence, socket and control files that ended processes left behind.
void RemoveStaleProcessFiles();

}  // namespace platform
