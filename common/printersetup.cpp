// Printer set-up over the platform's printers and print dialog.
#include "common/printersetup.h"

#include <algorithm>

#include "common/failure.h"

namespace {

// Leads from a printer name, or from the print dialog, to an open printer DC. OpenPrinterDC starts
// the choice in the process-wide record afresh, loads a printer's defaults into the record's
// DevMode, lets FillDevmode apply the window's settings where the flags allow it, and has CreateDC
// open the device and store its offsets in the window. A printer that cannot be opened gives a
// warning and null. As the record is shared, a later call overwrites what an earlier one left
// there.
struct Paper {
  int32_t shorter, longer;  // twids
  int16_t code;
};

constexpr Paper kPapers[] = {
    {9900, 14025, platform::DMPAPER_A4},
    {14025, 19843, platform::DMPAPER_A3},
    {7013, 9900, platform::DMPAPER_A5},
    {5196, 10393, platform::DMPAPER_ENV_DL},
};

// FillDevmode calls this only for a non-zero value, so simplex here means a value other than 1 or
// 2; zero leaves the printer's own duplex setting.
int16_t DuplexMode(int32_t duplex) {
  if (duplex == 1) return platform::DMDUP_VERTICAL;
  if (duplex == 2) return platform::DMDUP_HORIZONTAL;
  return platform::DMDUP_SIMPLEX;
}

void SetPaper(const PrintSettings& window, platform::DevMode& mode, PrintDialogRecord& record) {
  // Sorting the sides lets one table row match both orientations: 14025 by 9900 is still A4. The
  // orientation itself is set in FillDevmode.
  int32_t shorter = std::min(window.page_width, window.page_height);
  int32_t longer = std::max(window.page_width, window.page_height);
  // Cleared first so that an earlier A4 match does not linger; OpenPrinterDC reads it after the
  // dialog.
  record.a4 = false;
  for (const Paper& paper : kPapers) {
    // The match is exact: a shorter side of 9901 already counts as a custom size.
    if (paper.shorter != shorter || paper.longer != longer) continue;
    mode.paperSize = paper.code;
    record.a4 = paper.code == platform::DMPAPER_A4;
    return;
  }
  mode.paperSize = platform::DMPAPER_USER;
  // Converts twids, 12000 to 10 inches, to tenths of a millimetre: 14400 becomes 3048. The 64-bit
  // product cannot overflow, and the clamp keeps the result within the 16-bit field.
  mode.paperLength = static_cast<int16_t>(std::clamp<int64_t>(int64_t{longer} * 2540 / 12000, INT16_MIN, INT16_MAX));
  mode.paperWidth = static_cast<int16_t>(std::clamp<int64_t>(int64_t{shorter} * 2540 / 12000, INT16_MIN, INT16_MAX));
  mode.fields |= platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH;
}

void KeepOffsets(PrintSettings& window, const platform::PrinterDC& dc) {
  window.physical_offset_x = dc.GetDeviceCaps(platform::PHYSICALOFFSETX);
  window.physical_offset_y = dc.GetDeviceCaps(platform::PHYSICALOFFSETY);
}

std::unique_ptr<platform::PrinterDC> CreateDC(PrintSettings& window, const platform::DevMode& mode) {
  auto dc = platform::PrinterDC::Create(mode.deviceName, mode);
  if (!dc) {
    Warning("%s CreateDC failed %s", mode.deviceName.c_str(), LastErrorName());
    return nullptr;
  }
  // The offsets depend on the device and its mode, so they can be read only once the DC exists.
  KeepOffsets(window, *dc);
  return dc;
}

}  // namespace

PrintDialogRecord& ProcessPrintDialog() {
  static PrintDialogRecord record;
  return record;
}

platform::DevMode* InitDevmode(platform::HWND, const std::string& printer, PrintDialogRecord& record) {
  record.devmode = platform::PrinterDefaults(printer);
  if (!record.devmode) {
    Warning("InitDevmode: OpenPrinter(%s) %s", printer.c_str(), LastErrorName());
    return nullptr;
  }
  // Points into the record, so it is valid only until record.devmode is assigned again.
  return &*record.devmode;
}

void FillDevmode(const PrintSettings& window, platform::DevMode& mode, int32_t copies, PrintDialogRecord& record) {
  if (!window.keep_printer_settings) {
    // A DevMode member counts only when its bit in fields is set, so each group below sets its
    // bits along with its values.
    mode.fields |= platform::DM_ORIENTATION | platform::DM_PAPERSIZE;
    // A square page counts as portrait.
    mode.orientation = window.page_height < window.page_width ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
    // A count of 0 or 1 leaves the printer's own copies setting alone.
    if (copies >= 2) {
      mode.fields |= platform::DM_COPIES | platform::DM_COLLATE;
      mode.copies = static_cast<int16_t>(std::min<int32_t>(copies, INT16_MAX));
      mode.collate = platform::DMCOLLATE_TRUE;
    }
    if (window.duplex) {
      mode.fields |= platform::DM_DUPLEX;
      mode.duplex = DuplexMode(window.duplex);
    }
    SetPaper(window, mode, record);
  }
  // Stands outside the block above, so a chosen paper source applies even when the printer's
  // settings are kept.
  if (window.paper_source) {
    mode.fields |= platform::DM_DEFAULTSOURCE;
    mode.defaultSource = static_cast<int16_t>(window.paper_source);
  }
}

std::unique_ptr<platform::PrinterDC> OpenPrinterDC(const std::string& printer, PrintSettings& window, uint32_t flags) {
  PrintDialogRecord& record = ProcessPrintDialog();
  platform::PrintChoice& choice = record.choice;
  choice = platform::PrintChoice{};
  choice.owner = window.owner;
  choice.fromPage = choice.minPage = 1;
  // At least one page, so that the range offered is not empty when pages is 0.
  choice.toPage = choice.maxPage = std::max(1, window.pages);
  choice.flags = flags | platform::PD_HIDEPRINTTOFILE | platform::PD_NOSELECTION | platform::PD_PAGENUMS;
  window.from_page = 1;
  window.to_page = choice.maxPage;

  if (!printer.empty()) {
    platform::DevMode* mode = InitDevmode(window.owner, printer, record);
    if (!mode) return nullptr;
    FillDevmode(window, *mode, window.copies, record);
    window.copies = std::max(1, window.copies);
    return CreateDC(window, *mode);
  }
  bool keep_dialog_devmode = flags & kKeepDialogDevmode;
  // With PD_RETURNDEFAULT, PrintDlg answers with the default printer without showing a dialog.
  if (window.print_to_default || (flags & platform::PD_RETURNDEFAULT)) choice.flags |= platform::PD_RETURNDEFAULT;
  std::string default_printer = platform::DefaultPrinterName();
  record.devmode = platform::PrinterDefaults(default_printer);
  if (!record.devmode) {
    Warning("%s OpenPrinter failed %s", default_printer.c_str(), LastErrorName());
    return nullptr;
  }
  if (!(choice.flags & platform::PD_RETURNDEFAULT) && !keep_dialog_devmode) FillDevmode(window, *record.devmode, window.copies, record);

  choice.printers = platform::EnumPrinters();
  choice.printer = default_printer;
  // Taken after FillDevmode, so the dialog opens with the window's copy count if one was applied.
  choice.copies = record.devmode->copies;
  // This also covers a cancelled dialog, hence no warning.
  if (!platform::PrintDlg(choice)) return nullptr;
  // If the dialog cleared the flag, the full range set at the start remains.
  if (choice.flags & platform::PD_PAGENUMS) {
    window.from_page = choice.fromPage;
    window.to_page = choice.toPage;
  }
  // The dialog's printer takes the settings made so far, and its copies.
  platform::DevMode& mode = *record.devmode;
  // Only the device name is taken from the chosen printer; the other settings stay as prepared.
  // Loading its defaults also shows whether it can be opened.
  if (choice.printer != mode.deviceName) {
    std::optional<platform::DevMode> chosen = platform::PrinterDefaults(choice.printer);
    if (!chosen) {
      Warning("%s OpenPrinter failed %s", choice.printer.c_str(), LastErrorName());
      return nullptr;
    }
    mode.deviceName = chosen->deviceName;
  }
  int32_t copies = window.print_to_default ? 1 : choice.copies;
  window.copies = std::max(1, copies);
  mode.copies = static_cast<int16_t>(std::min<int32_t>(window.copies, INT16_MAX));
  // A caller's PD_RETURNDEFAULT skipped the first fill, so the window's settings go in here. With
  // record.a4 set, they are applied with the final copy count.
  if (!keep_dialog_devmode && (record.a4 || (flags & platform::PD_RETURNDEFAULT)))
    FillDevmode(window, mode, window.copies, record);
  return CreateDC(window, mode);
}
