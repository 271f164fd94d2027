// The standard scroll bars of a window (WS_HSCROLL, WS_VSCROLL) and scrolling its client
// area. Each bar keeps a range, a page, a position and the thumb's tracking position; a
// window made with the style bit has the bar shown with the range 0 to 100, as on Windows.
// The window's backend is told of every change, so a screen can draw the bars.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>

namespace platform {

enum : int32_t { SB_HORZ = 0, SB_VERT = 1 };

// The codes of WM_HSCROLL and WM_VSCROLL (low word of wParam; the high word carries the
// thumb's position with SB_THUMBPOSITION and SB_THUMBTRACK).
enum : uint32_t {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// Which members of ScrollInfo a call reads or writes.
enum : uint32_t { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };

struct ScrollInfo {
  uint32_t mask = SIF_ALL;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;
  bool shown = false;  // the bar is part of the window (not a member of Windows' record)
};

// A bar as a window gets it: shown with the range 0 to 100, or hidden with none.
ScrollInfo DefaultScrollInfo(bool shown);

// Reads the members the mask names; false for a window that is not ours.
bool GetScrollInfo(HWND hwnd, int32_t bar, ScrollInfo* info);
// Writes the members the mask names (the position is kept within the range less the page);
// answers the new position.
int32_t SetScrollInfo(HWND hwnd, int32_t bar, const ScrollInfo& info);
bool GetScrollRange(HWND hwnd, int32_t bar, int32_t* min, int32_t* max);
bool SetScrollRange(HWND hwnd, int32_t bar, int32_t min, int32_t max);
int32_t GetScrollPos(HWND hwnd, int32_t bar);
// Answers the previous position.
int32_t SetScrollPos(HWND hwnd, int32_t bar, int32_t pos);
bool ShowScrollBar(HWND hwnd, int32_t bar, bool show);
// Sets the thumb's tracking position (a screen's thumb drag); the position stays.
void SetScrollTrackPos(HWND hwnd, int32_t bar, int32_t trackPos);

// ScrollWindowEx's flags.
enum : uint32_t { SW_SCROLLCHILDREN = 0x1, SW_INVALIDATE = 0x2, SW_ERASE = 0x4 };

// Moves the client area's picture by (dx, dy) pixels, with the area still waiting for
// paint; with SW_INVALIDATE the uncovered strip waits for paint (erased with SW_ERASE);
// with SW_SCROLLCHILDREN the child windows move along.
bool ScrollWindowEx(HWND hwnd, int32_t dx, int32_t dy, uint32_t flags);

}  // namespace platform
