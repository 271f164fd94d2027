// The desktop's system colours: the fixed scheme a window's elements are drawn in, looked up
// by the index programs pass (scroll bar 0 to menu bar 30).
#pragma once
#include <cstdint>

#include "platform/gdi/types.h"

namespace platform {

enum : int32_t {
  kColorMenu = 4,
  kColorWindow = 5,
  kColorButtonFace = 15,
  kColorMenuBar = 30,
};

// The colour of a system colour index; 0 (black) for an index the scheme does not have.
Colour SystemColour(int32_t index);

}  // namespace platform
