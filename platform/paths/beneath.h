// Names built from outside input (URLs, server replies, record fields, archive entries) kept
// inside a base folder: no drive, no root, no "..", no device, no stream or wildcard
// characters, and no symbolic link that leads out.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Linux path of name beneath the folder base (a Windows or Linux path), names taken in
// their stored case where they exist. nullopt with the last error set when the name has a
// refused form (123) or leads out of base through a symbolic link (5). The check is as of
// now: open such a name with OpenBeneath, which checks and opens in one step.
std::optional<std::string> ResolveBeneath(std::string_view base, std::string_view name);

// open(2) of name beneath base with the given flags and mode, resolved by the kernel so that
// no symbolic link or ".." leaves base. Returns the descriptor (close-on-exec), or -1 with the
// last error set (refused form 123, escape 5, missing file 2, missing folder 3, ...).
int OpenBeneath(std::string_view base, std::string_view name, int flags, mode_t mode = 0);

// Makes the folder name and every missing folder on its way beneath base, each made inside
// the one above it as the kernel resolves it beneath base, so that no symbolic link or ".."
// leads a folder out. False with the last error set as OpenBeneath sets it.
bool MakeFolderBeneath(std::string_view base, std::string_view name);

}  // namespace platform
