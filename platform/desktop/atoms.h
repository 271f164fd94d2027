// The desktop's global atom table: names shared by every process of the desktop, each with
// one 16-bit number (0xC000 upward). Registered window messages are atoms, so a name has
// the same message number in every process.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Adds the name (case-insensitive; it keeps the spelling of its first registration) and
// returns its atom; an existing name returns its atom. 0 on failure: last error 87 for an
// empty name, a name over 255 characters or one holding a line break or zero byte.
uint16_t GlobalAddAtom(const std::string& name);
// The atom of a registered name, or 0 (last error 2).
uint16_t GlobalFindAtom(const std::string& name);
// The name of an atom; empty (last error 6) when the atom is unknown.
std::string GlobalGetAtomName(uint16_t atom);
// The message number of a registered message name: the same in every process.
uint32_t RegisterWindowMessage(const std::string& name);

}  // namespace platform
