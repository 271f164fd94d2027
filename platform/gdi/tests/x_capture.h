// Reads back what an X server shows, kept apart from the tests because Xlib's macros clash
// with other headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The top-left width x height pixels of the display's root window as 0xRRGGBB values, row
// by row; empty when the display cannot be read.
std::vector<uint32_t> CaptureScreen(const std::string& display, int width, int height);

// The _NET_WM_ICON property (width, height, then ARGB words) of the first top-level window
// of the display that has one; empty when none has.
std::vector<uint32_t> ShownIcon(const std::string& display);
