// Printing and faxing a window: each page cell is drawn onto a page of a device with the
// printing converters, the window's printing field set so that fonts are made for the
// device. Three routes: a print job (the Print commands), fax page files that the fax
// client script sends, and a job in the fax spool (the fax service message).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/metafile.h"
#include "platform/printer/fax_spool.h"
#include "platform/printer/printer.h"
#include "zov/window/owindow.h"

// Prints the pages in range on the printer (empty: the default, or the print dialog's
// choice); the parameter is the print dialog's flags.
void PrintWindowPages(OWindow* w, int32_t parameter, const std::string& printer);
// The PDF printer of the print-to-PDF command: "Fineprint pdfFactory" when a printer of that
// name can be opened, else "pdfFactory".
std::string PdfPrinterName();

// Writes pages from..to as the metafiles "c:\faxes\fax%02d.emf"; with report set, queues
// -2 on the command queue afterwards.
void WriteFaxPages(OWindow* w, int32_t from, int32_t to, bool report);

// A fax page file being drawn: a metafile recording that Close writes to its file.
class FaxPage {
 public:
  explicit FaxPage(int fd);
  ~FaxPage();
  FaxPage(const FaxPage&) = delete;
  FaxPage& operator=(const FaxPage&) = delete;
  platform::DeviceContext& dc() { return recording_.dc(); }
  // Writes the metafile; false (last error set) when it could not be written whole.
  bool Close();

 private:
  int fd_;
  platform::MetafileRecording recording_;
};
// The metafile for a fax page file (a Windows path), described as the fax server's; its
// reference device is a screen, as a window's. Null (last error set) when the file cannot
// be made.
std::unique_ptr<FaxPage> CreateFaxPage(const std::string& file);

// True when the device's SHADEBLENDCAPS is exactly one of the blending kinds.
bool CanAlphaBlend(const platform::PrinterDC& device);

// With rotate, the advanced mode and a quarter turn that puts a landscape page upright on
// the device's paper: (x, y) goes to (y, paper height - x). Without, the identity in the
// compatible mode.
void SetFaxRotation(platform::DeviceContext& dc, bool rotate);

// The fax service: every page cell, all layers, one page each, into a job of the fax spool
// on the window's fax printer. The job's number, or -1 when it cannot be started.
int32_t FaxWindow(OWindow* w, const platform::FaxPrintInfo& info, bool rotate);
// The fax service message (32773): has the window's thread fax the window and waits for the
// job's number (-1 when it cannot be started, 0 when the window is gone).
int32_t SendFaxService(OWindow* w, const platform::FaxPrintInfo& info, bool rotate);
