// Opening a document or an address with the user's desktop, as the shell's "open" verb
// does, limited to what cannot start a program: http, https and mailto addresses, and
// existing files that are neither executable nor desktop launchers. The target goes to
// xdg-open (found on PATH) as one argument; no shell is involved.
#pragma once
#include <string>

namespace platform {

// True when xdg-open was started. A refused target fails with last error 5, a missing file
// or a missing xdg-open with 2.
bool ShellOpen(const std::string& target);

}  // namespace platform
