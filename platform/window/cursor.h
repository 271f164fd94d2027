// Cursors: the pointer's shape over a thread's windows. A cursor is named by its number:
// the system's IDC_ numbers, or the number of one of the programs' own cursor resources.
// Each thread has one cursor, shown over every window of the thread, as on Windows.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>

namespace platform {

using HCURSOR = uint32_t;

enum : uint32_t {
  IDC_ARROW = 32512,
  IDC_IBEAM = 32513,
  IDC_WAIT = 32514,
  IDC_CROSS = 32515,
  IDC_SIZEWE = 32644,
  IDC_SIZENS = 32645,
  IDC_SIZEALL = 32646,
  IDC_HAND = 32649,
};

// The programs' own cursor resources: the hand over a link, and the pan window's, one for
// each way the window moves and three neutral ones (both ways, sideways only, up and down
// only).
enum : uint32_t {
  kPanLeftCursor = 104,
  kPanRightCursor = 105,
  kPanUpRightCursor = 106,
  kPanNeutralCursor = 107,
  kPanNeutralSidewaysCursor = 108,
  kPanNeutralUpDownCursor = 109,
  kPanUpCursor = 110,
  kPanUpLeftCursor = 111,
  kPanDownRightCursor = 112,
  kPanDownCursor = 113,
  kPanDownLeftCursor = 114,
  kHandCursorResource = 121,
};

// The cursor of a system number or a resource of ours; 0 (last error 1814) for any other.
HCURSOR LoadCursor(uint32_t id);
// Makes the cursor the calling thread's; answers the one before (0: none yet).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The cursor of the thread that owns a window of this process (the test kit reads it).
HCURSOR WindowCursor(HWND hwnd);

}  // namespace platform
