// Printers: the built-in file printer and the CUPS destinations, their device modes, and the
// device context of a print job. A job draws on a PDF surface at 600 device units an inch;
// at its end the file printer keeps it as printer/N.pdf in the desktop folder with
// printer/N.json beside it (the job's settings), and a CUPS destination gets it as one PDF
// document with the device mode's settings as IPP options.
//
// The file printer answers to its own name and to the names programs give a PDF printer;
// it is the default printer when CUPS has no default destination.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/printer/devmode.h"

namespace platform {

constexpr char kFilePrinterName[] = "File Printer";

// The printers there are, the default first.
std::vector<std::string> EnumPrinters();
std::string DefaultPrinterName();
// The printer's own settings with deviceName set, or nothing (last error
// ERROR_INVALID_PRINTER_NAME) when there is no such printer.
std::optional<DevMode> PrinterDefaults(const std::string& printer);

// The file printer's folder: printer/ in the desktop folder.
std::string FilePrinterFolder();

// GetDeviceCaps indexes, with Windows' numbers.
enum : int32_t {
  HORZRES = 8,
  VERTRES = 10,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
  PHYSICALWIDTH = 110,
  PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112,
  PHYSICALOFFSETY = 113,
  SHADEBLENDCAPS = 120,
};
// SHADEBLENDCAPS bits.
enum : int32_t { SB_CONST_ALPHA = 0x1, SB_PIXEL_ALPHA = 0x2, SB_PREMULT_ALPHA = 0x4 };

// Where a finished job goes; made by the printer layer.
class JobSink;

// A printer's device context, good for one document.
class PrinterDC {
 public:
  // The context of a printer with a device mode; null (last error set) when there is no such
  // printer.
  static std::unique_ptr<PrinterDC> Create(const std::string& printer, const DevMode& mode);
  // A context whose finished document goes to the sink.
  PrinterDC(std::unique_ptr<JobSink> sink, const DevMode& mode);
  ~PrinterDC();  // a document that was not ended is thrown away
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  DeviceContext& dc() { return *dc_; }
  const DevMode& mode() const { return mode_; }
  int32_t GetDeviceCaps(int32_t index) const;

  // Each answers false (StartDoc 0 or less) with the last error set when it fails.
  int32_t StartDoc(const std::string& name);
  bool StartPage();
  bool EndPage();
  bool EndDoc();
  // The job StartDoc began (0 before).
  int32_t job() const { return job_; }
  // Where the finished document was kept (the file printer and the fax spool); empty else.
  const std::string& output_path() const { return output_path_; }

 private:
  std::unique_ptr<JobSink> sink_;
  DevMode mode_;
  int32_t width_ = 0, height_ = 0;  // device units
  std::FILE* spool_ = nullptr;       // the PDF as it is written
  cairo_surface_t* surface_ = nullptr;
  std::unique_ptr<DeviceContext> dc_;
  enum class State { kReady, kInDoc, kInPage, kEnded } state_ = State::kReady;
  int32_t job_ = 0;
  int32_t pages_ = 0;
  std::string document_;
  std::string output_path_;
};

}  // namespace platform
