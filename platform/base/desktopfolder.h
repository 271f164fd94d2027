// The desktop folder: where the programs of one user session meet (windows, named objects,
// exit codes). Every program of a session must agree on it, so it comes from one place.
#pragma once
#include <string>

namespace platform {

// $TARVO_DESKTOP, else $XDG_RUNTIME_DIR/tarvo, else /tmp/tarvo-<uid>; created (readable by
// the user alone) when missing.
std::string DesktopFolder();

}  // namespace platform
