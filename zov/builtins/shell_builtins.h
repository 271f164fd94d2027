// The shell's helpers for scripts: shortcut files, and URL security zones.
#pragma once
#include <cstdint>
#include <string_view>

#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ShortcutNode(Operand* operand, Operand*);
RV CreateZoneNode(Operand* operand, Operand*);

// Puts the URL pattern into the local-intranet zone of the system's Internet settings; the
// result of the mapping (0 for success).
int32_t SetUrlZone(std::string_view pattern);
