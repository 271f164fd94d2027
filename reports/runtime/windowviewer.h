// The viewer of the report window: it keeps what the report prints (viewerstore.h) and
// paints it in the window by slot band, scrolls, selects the run under a left click,
// starts the drill program from the run under a right click, finds text, and saves the
// text of every run as a file.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/printer/printer.h"
#include "platform/window/common_dialogs.h"
#include "reports/runtime/viewer.h"
#include "reports/runtime/viewerstore.h"

// Where painting draws: a device of some resolution whose point (0, 0) shows the sheet's
// pixel (originX, originY); a printer draws with fonts made for it.
struct ViewerDevice {
  platform::DeviceContext& dc;
  int32_t dpiX = kScreenDpi;
  int32_t dpiY = kScreenDpi;
  int32_t originX = 0;
  int32_t originY = 0;
  bool printer = false;
};

// The paper a report's pages are printed on: A4 portrait; a page of 14,025 x 9,900 twids A4
// landscape; a page wider than 9,900 twids A3, landscape when it is no taller than 14,025.
void SetReportPaper(platform::DevMode& mode, int32_t pageWidth, int32_t pageHeight);

class WindowViewer : public ReportViewer {
 public:
  WindowViewer();

  void Char(uint8_t byte) override { store_.Char(byte); }
  void Page(int32_t width, int32_t height) override { store_.Page(width, height); }
  void Font(std::string_view face, int32_t size) override { store_.Font(face, size); }
  void Coord(int32_t x, int32_t y) override { store_.Coord(x, y); }
  void Rect(int32_t width, int32_t height) override { store_.Rect(width, height); }
  void Bitmap(const std::string& file, int32_t width, int32_t height) override { store_.Bitmap(file, width, height); }
  void EndRun() override { store_.EndRun(); }
  int32_t PageCount() override { return store_.PageCount(); }
  bool WindowMessage(platform::HWND window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::LRESULT* result) override;

  ViewerStore& store() { return store_; }

  // Paints the items of the slots that meet the twid band from top to bottom.
  void PaintViewer(ViewerDevice& device, int32_t top, int32_t bottom);
  // The scroll actions of a bar (SB_HORZ, SB_VERT) with a scroll code and thumb position.
  void ScrollViewer(platform::HWND window, int32_t bar, uint32_t code, int32_t thumb);
  // A click at a point of the sheet (twids).
  void SelectRunAt(int32_t x, int32_t y);
  void DrillAt(int32_t x, int32_t y);
  // The next match of the find dialog's text after the last one.
  void FindNext(platform::HWND window);
  void SaveAsText();
  // The print dialog (all pages offered), then the chosen pages of the sheet, each copy in
  // turn, as one document on the chosen printer.
  void PrintReport(platform::HWND window);

 private:
  void Paint(platform::HWND window);
  void ShowFindDialog(platform::HWND window);
  void FindMessage(platform::HWND window, const platform::FindReplace& find);
  bool ScrollKey(platform::HWND window, uint32_t key);
  void ScrollTo(platform::HWND window, int32_t x, int32_t y, bool repaintAll);
  void SetScrollBars(platform::HWND window);
  void PrintPages(platform::PrinterDC& printer, int32_t first, int32_t last);
  // The font of an index made for a printer of that resolution, made once.
  std::shared_ptr<const platform::Font> PrinterFont(int32_t index, int32_t dpi);
  void Invalidate(const ViewerItem& item);
  void Select(ViewerItem* item, int32_t start, int32_t length);
  int32_t SheetX(platform::LPARAM lParam) const;
  int32_t SheetY(platform::LPARAM lParam) const;

  ViewerStore store_;
  // The scroll origin in screen pixels: moved on the window thread, read by the report
  // thread to show what it adds.
  std::atomic<int32_t> originX_{0};
  std::atomic<int32_t> originY_{0};
  // The window thread's own.
  ViewerItem* selected_ = nullptr;
  int32_t selectedStart_ = 0;
  int32_t selectedLength_ = 0;
  platform::FindReplace find_;
  platform::HWND findDialog_ = 0;
  uint32_t findMessage_ = 0;
  int32_t matchSlot_ = 0;
  ViewerItem* match_ = nullptr;
  std::vector<std::shared_ptr<const platform::Font>> printerFonts_;
  int32_t printerFontDpi_ = 0;
};

// Writes the text of every run, slot by slot and in each slot in the order printed, each
// followed by CR LF, to a new file (replacing one); a failure is fatal.
void SaveViewerText(const ViewerStore& store, const std::string& path);

// The report window's viewer, made on first use.
WindowViewer& TheWindowViewer();

// What report code asks of the viewer, on the report thread.
int32_t ViewerX();
int32_t ViewerY();
struct ViewerMeasures {
  int32_t pageWidth;
  int32_t pageHeight;
  int32_t lineHeight;
};
ViewerMeasures ViewerState();
int32_t ViewerAverageCharWidth();
int32_t ViewerInternalLeading();
int32_t ViewerTextWidth(const char* text);
// Removes what lies from the current position to (right, bottom), and repaints.
void EraseViewerArea(int32_t right, int32_t bottom);
