// Printer set-up: a window's page settings turned into a printer's device context, on a
// printer named by the program, on the default printer without a dialog, or on the printer
// the user picks in the print dialog. Pages are in twids (1/1200 inch).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/printer/printer.h"
#include "platform/window/common_dialogs.h"

// What set-up reads of a window, and what it writes back.
struct PrintSettings {
  platform::HWND owner = 0;
  int32_t page_width = 9900, page_height = 14025;
  int32_t pages = 1;         // the print dialog offers pages 1 to this
  int32_t copies = 1;        // in, and out: the copies chosen, at least 1
  int32_t duplex = 0;        // 0 none, 1 long edge, 2 short edge
  int32_t paper_source = 0;  // a paper bin; 0 none
  bool print_to_default = false;
  bool keep_printer_settings = false;  // the printer's own page settings stay
  // Out: the printer's unprintable margin (device units) and the pages chosen.
  int32_t physical_offset_x = 0, physical_offset_y = 0;
  int32_t from_page = 1, to_page = 1;
};

// The process's print-dialog record: the dialog's choice and the device mode it goes with,
// and whether the last page filled in was A4.
struct PrintDialogRecord {
  platform::PrintChoice choice;
  std::optional<platform::DevMode> devmode;
  bool a4 = false;
};
PrintDialogRecord& ProcessPrintDialog();

// The printer's device mode with its own settings, kept in the record; null with a warning
// when there is no such printer.
platform::DevMode* InitDevmode(platform::HWND owner, const std::string& printer, PrintDialogRecord& record);

// Sets the window's orientation, paper, copies (two or more also collate) and duplex, unless
// it keeps the printer's settings; its paper source in any case.
void FillDevmode(const PrintSettings& window, platform::DevMode& mode, int32_t copies, PrintDialogRecord& record);

// Dialog flag: leave the device mode as the printer or the dialog gives it.
constexpr uint32_t kKeepDialogDevmode = 0x1;

// The device context for the window's pages: on the named printer, else on the default
// printer (the window's print-to-default flag or PD_RETURNDEFAULT) or the one chosen in the
// print dialog. Null when there is no printer, the dialog was cancelled or the context could
// not be made (with a warning).
std::unique_ptr<platform::PrinterDC> OpenPrinterDC(const std::string& printer, PrintSettings& window, uint32_t flags);
