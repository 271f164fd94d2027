// The disc burners behind the cd_, shellcd_ and dvd_ builtins. Three back ends share the
// abstract CBurner: CShellBurner and CDiscMaster stage copies of the files in the staging
// folder and burn its content (the shell's way: the first recorder, no progress; the
// mastering way: the script's volume name, simulation and progress, waiting for a blank CD),
// and CNeroDVDBurner keeps a list of the files and burns them on a DVD writer. Each is used
// through a process-wide singleton and the facade functions below, which make the burner
// when there is none and let go of one that is not ready; a burn ends its burner, so every
// burn starts afresh. Failures come back as texts, never as run-time errors.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A burn as a script asks for it: simulate instead of writing, the volume name (none:
// "BACKUP"), and the integer the percentage goes into while it runs (none: nowhere).
struct BurnRequest {
  bool simulate = false;
  std::optional<std::string> volume;
  int32_t* progress = nullptr;
};

// Each answers the failure text, or the empty string for success.
std::string ShellBurnerBurn();
std::string ShellBurnerAddFile(std::string_view path);
std::string DiscMasterBurn(const BurnRequest& request);
std::string DiscMasterAddFile(std::string_view path);
std::string NeroDvdBurn(const BurnRequest& request);
std::string NeroDvdAddFile(std::string_view path);

// Empties the staging folder, or the DVD burner's list of files.
void DiscMasterClearFiles();
void NeroDvdClearFiles();

// The recorders' drive letters: the shell's recorder; every recorder; the DVD writers.
std::string ShellBurnerDriveName();
std::string DiscMasterDriveName();
std::string NeroDvdDriveName();

// The text of each burner's last result ("ERROR_SUCCESS" for success).
std::string ShellBurnerLastError();
std::string DiscMasterLastError();
std::string NeroDvdLastError();

// The staging folder in Windows form with a trailing backslash; empty when there is no
// recorder to burn on.
std::string ShellBurnerStagePath();

// Sends the current window message 32824: on while a burn runs (inserted discs start no
// AutoPlay, and the window comes to the front), off after it.
void SendDiscForeground(bool on);

void ReleaseShellBurner();
void ReleaseDiscMaster();
void ReleaseNeroDvdBurner();
// All three, for the end of a window and of the run.
void ReleaseBurners();
