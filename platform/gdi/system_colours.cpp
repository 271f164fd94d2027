// The fixed system colour scheme. The desktop gives no such table on Linux, so the suite
// carries the light scheme its windows were designed against.
#include "platform/gdi/system_colours.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {

constexpr std::array<Colour, 31> kScheme = {
    MakeColour(200, 200, 200),  // scroll bar
    MakeColour(0, 0, 0),        // desktop background
    MakeColour(153, 180, 209),  // active caption
    MakeColour(191, 205, 219),  // inactive caption
    MakeColour(240, 240, 240),  // menu
    MakeColour(255, 255, 255),  // window
    MakeColour(100, 100, 100),  // window frame
    MakeColour(0, 0, 0),        // menu text
    MakeColour(0, 0, 0),        // window text
    MakeColour(0, 0, 0),        // caption text
    MakeColour(180, 180, 180),  // active border
    MakeColour(244, 247, 252),  // inactive border
    MakeColour(171, 171, 171),  // application workspace
    MakeColour(0, 120, 215),    // highlight
    MakeColour(255, 255, 255),  // highlight text
    MakeColour(240, 240, 240),  // button face
    MakeColour(160, 160, 160),  // button shadow
    MakeColour(109, 109, 109),  // grey text
    MakeColour(0, 0, 0),        // button text
    MakeColour(0, 0, 0),        // inactive caption text
    MakeColour(255, 255, 255),  // button highlight
    MakeColour(105, 105, 105),  // 3-D dark shadow
    MakeColour(227, 227, 227),  // 3-D light
    MakeColour(0, 0, 0),        // tooltip text
    MakeColour(255, 255, 225),  // tooltip background
    MakeColour(0, 0, 0),        // not used
    MakeColour(0, 102, 204),    // hot-tracked item
    MakeColour(185, 209, 234),  // active caption gradient
    MakeColour(215, 228, 242),  // inactive caption gradient
    MakeColour(51, 153, 255),   // menu highlight
    MakeColour(240, 240, 240),  // menu bar
};

}  // namespace

Colour SystemColour(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kScheme.size())) return 0;
  return kScheme[static_cast<std::size_t>(index)];
}

}  // namespace platform
