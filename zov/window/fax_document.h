// File > Fax Document: the page-range dialog, the fax page files of that range, and the fax
// client script that sends them through the fax server named by FaxServer.
#pragma once
#include <cstdint>
#include <string>

#include "zov/window/owindow.h"

// The command, on the window thread: nothing unless FaxServer is set.
void FaxDocumentCommand(OWindow* w);

struct PageRange {
  int32_t first = 0;
  int32_t last = 0;
};
// A range typed as "5", "5-12" or "12-5": the smaller number starts it, the larger ends it,
// both limited to the page count. False for a range outside 1 to 65535 (also an empty text).
bool ParsePageRange(const std::string& text, int32_t page_count, PageRange* range);
