// Opening a document or an address with the user's desktop, as the shell's "open" verb
// does, limited to what cannot start a program: http, https and mailto addresses, and
// existing files that are neither executable nor desktop launchers. The target goes to
// xdg-open (found in the absolute folders of PATH) as one argument, a file as its absolute
// Linux path; no shell is involved.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// True when xdg-open was started. A refused target fails with last error 5, a missing file
// or a missing xdg-open with 2.
bool ShellOpen(const std::string& target);

// Shell result codes, as scripts see them: above 32 the target was handed over.
enum : int32_t {
  kShellNoAssociation = 31,  // SE_ERR_NOASSOC
  kShellOpened = 42,
};

// The shell's "open" verb for a script, relative paths taken from folder (the current
// folder when empty), which is also xdg-open's: waits a moment for xdg-open's verdict.
// kShellOpened, or 2 (no such file), 3 (no such folder), 5 (refused) or kShellNoAssociation
// (nothing opens it, or there is no xdg-open).
int32_t ShellExecuteOpen(const std::string& target, const std::string& folder);

}  // namespace platform
