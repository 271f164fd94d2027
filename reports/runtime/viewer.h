// The in-process viewer that shows a report's output in its window when the output is no
// command stream: what the host hands it. The host works without one (output then goes
// nowhere and the title counts one page).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window/messages.h"

class ReportViewer {
 public:
  virtual ~ReportViewer() = default;
  // Printed text, byte by byte, and the layout calls of the report.
  virtual void Char(uint8_t byte) = 0;
  virtual void Page(int32_t width, int32_t height) = 0;
  virtual void Font(std::string_view face, int32_t size) = 0;
  virtual void Coord(int32_t x, int32_t y) = 0;
  virtual void Rect(int32_t width, int32_t height) = 0;
  // A picture from a BMP file, over the size given as a rectangle's.
  virtual void Bitmap(const std::string& file, int32_t width, int32_t height) = 0;
  // The text printed since the last run is made a run of its own (before the report waits
  // for a key, so what it asks is on the screen).
  virtual void EndRun() = 0;
  // The lowest printed position's page, counted from 1.
  virtual int32_t PageCount() = 0;
  // Paint, scrolling, the mouse, the find message, the scroll keys and the Find, Save as
  // Text and Print commands of the report window: true when the viewer handled the message.
  virtual bool WindowMessage(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                             platform::LPARAM lParam, platform::LRESULT* result) = 0;
};

// The viewer of the report window (null: none). Set before the report thread starts.
void SetReportViewer(ReportViewer* viewer);
ReportViewer* CurrentReportViewer();
