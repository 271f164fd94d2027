// Printing a window's pages, fax page files and fax spool jobs.
#include "zov/window/window_printing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/failure.h"
#include "common/printersetup.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/window/window.h"
#include "zov/core/execerror.h"
#include "zov/window/display_list.h"
#include "zov/window/input_queues.h"
#include "zov/window/paint.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/window_requests.h"

namespace {

// The window keeps the printer's own page settings; the same bit hides the caret outside
// input fields.
constexpr uint32_t kWfKeepPrinterSettings = 0x400;
constexpr platform::Brush kWhiteBrush{platform::kBsSolid, 0xFFFFFF, 0};
constexpr platform::Pen kWhitePen{platform::kPsSolid, 1, 0xFFFFFF};

// Layers 0 and 1 go onto paper and into fax page files; items of higher layers are left out there.
// FaxWindow does not ask this.
bool Drawable(const DisplayItem* item) { return (item->flags & kIfLayerMask) <= 1; }

bool HasDrawableItems(const PageCell* cell) {
  for (const DisplayItem* i = cell->items; i; i = i->next)
    if (Drawable(i)) return true;
  return false;
}

// The window's title up to its first ';', or "Tarvo Report" for an empty title.
std::string DocumentName(OWindow* w) {
  // A live window's current title is preferred to the one in the record. The title is cut to 1022
  // characters before the semicolon is looked for; "Invoice 12;batch" prints as "Invoice 12".
  std::string title = w->hwnd ? platform::GetWindowText(w->hwnd) : w->title;
  title = title.substr(0, std::min<size_t>(title.size(), 1022));
  title = title.substr(0, title.find(';'));
  return title.empty() ? "Tarvo Report" : title;
}

// The caller holds the display lock. The page height is tested first because it is the divisor;
// with an extent of 2500 and pages of 1000 this gives 2 + 1 = 3.
int32_t PageCount(OWindow* w) { return w->page_height ? WindowHasItems(w) / w->page_height + 1 : 1; }

// The lock covers just the page count. It is released before OpenPrinterDC, which may show a
// dialog, so the window can go on painting meanwhile.
PrintSettings SettingsOf(OWindow* w) {
  PrintSettings s;
  s.owner = w->hwnd;
  s.page_width = w->page_width;
  s.page_height = w->page_height;
  {
    DisplayLock lock(w);
    s.pages = PageCount(w);
  }
  s.copies = w->copies;
  s.duplex = w->duplex;
  s.paper_source = w->paper_tray;
  s.print_to_default = w->print_to_default != 0;
  s.keep_printer_settings = (w->flags & kWfKeepPrinterSettings) != 0;
  return s;
}

// The page's frame in device units, as far as the page reaches.
platform::Rect PageFrame(OWindow* w) { return {0, 0, TwidsToDeviceX(w, w->page_width), TwidsToDeviceY(w, w->page_height)}; }

// Draws the white frame with white tools, then puts the device's tools back.
void WhiteFrame(platform::DeviceContext& dc, const platform::Rect& frame) {
  // Each Select call returns the tool that was in place, which is what gets put back after the
  // rectangle.
  platform::Brush brush = dc.SelectBrush(kWhiteBrush);
  platform::Pen pen = dc.SelectPen(kWhitePen);
  int32_t mode = dc.SetBkMode(platform::kTransparent);
  dc.Rectangle(frame.left, frame.top, frame.right, frame.bottom);
  dc.SelectBrush(brush);
  dc.SelectPen(pen);
  dc.SetBkMode(mode);
}

// One page of a print job. A device that cannot blend gets a page holding blended pixels
// as a metafile recorded first and played onto the page.
void PrintPage(OWindow* w, platform::PrinterDC& device, PageCell* cell, bool blends) {
  // A cell with nothing for paper starts no page, so no blank sheet comes out, though the caller
  // has already counted it as a page.
  if (!HasDrawableItems(cell)) return;
  w->print_origin_x = 0;
  w->print_origin_y = TwidsToDeviceY(w, cell->rect.top);
  std::unique_ptr<platform::MetafileRecording> recording;
  // The device page is started at once when drawing goes straight to it. For a recorded page
  // StartPage waits until the recording is closed.
  if (blends || !cell->blend) {
    device.StartPage();
  } else {
    // The white frame goes in first, so that the blended items have a white ground under them in
    // the recording.
    recording = std::make_unique<platform::MetafileRecording>();
    WhiteFrame(recording->dc(), PageFrame(w));
  }
  platform::DeviceContext& dc = recording ? recording->dc() : device.dc();
  for (DisplayItem* i = cell->items; i; i = i->next)
    if (Drawable(i)) PaintItem(i, w, dc, kPageConverters);
  if (recording) {
    std::vector<uint8_t> page = recording->Close();
    device.StartPage();
    platform::PlayMetafile(device.dc(), page, PageFrame(w));
  }
  device.EndPage();
}

}  // namespace

// The display lock is held from the first StartDoc to the end of the job, so the page cells stay
// as they are while they are walked. The printing field is cleared on both the failed and the
// finished path, since painting for the screen depends on it being off.
void PrintWindowPages(OWindow* w, int32_t parameter, const std::string& printer) {
  std::string document = DocumentName(w);
  PrintSettings settings = SettingsOf(w);
  std::unique_ptr<platform::PrinterDC> device = OpenPrinterDC(printer, settings, static_cast<uint32_t>(parameter));
  // OpenPrinterDC may change the settings, so copies and offsets are read back from them. This
  // happens even when no device was opened.
  w->copies = settings.copies;
  w->physical_offset_x = settings.physical_offset_x;
  w->physical_offset_y = settings.physical_offset_y;
  if (!device) return;
  bool blends = CanAlphaBlend(*device);
  // A named printer brings no dialog choice, so the range comes from the window; otherwise it
  // comes from the settings.
  int32_t from = printer.empty() ? settings.from_page : w->first_page;
  int32_t to = printer.empty() ? settings.to_page : w->last_page;
  DisplayLock lock(w);
  w->printing = 1;
  w->print_dpi_x = device->GetDeviceCaps(platform::LOGPIXELSX);
  w->print_dpi_y = device->GetDeviceCaps(platform::LOGPIXELSY);
  if (device->StartDoc(document) <= 0) {
    Warning("StartDoc %s", LastErrorName());
  } else {
    int32_t page = 0;
    // Cells that start right of the left edge are passed over without being counted. For pages 2
    // to 3, the first counted cell is skipped, the next two are printed, and the loop ends because
    // 3 is no longer below the limit.
    for (PageCell* c = w->cells; c && page < to; c = c->next) {
      if (c->rect.left > 0) continue;
      if (++page >= from) PrintPage(w, *device, c, blends);
    }
    device->EndDoc();
  }
  w->printing = 0;
}

std::string PdfPrinterName() {
  return platform::PrinterDefaults("Fineprint pdfFactory") ? "Fineprint pdfFactory" : "pdfFactory";
}

// Takes ownership of the descriptor, which the destructor closes.
FaxPage::FaxPage(int fd) : fd_(fd) {
  recording_.SetDescription("Quillan Computer Fax Server");
}

FaxPage::~FaxPage() {
  if (fd_ >= 0) close(fd_);
}

// Ends the recording, so all drawing must come before it. The descriptor stays open until the
// object goes.
bool FaxPage::Close() {
  std::vector<uint8_t> bytes = recording_.Close();
  size_t done = 0;
  // A write may take only part of the bytes, so the loop goes on from where it stopped. An
  // interrupted call is tried again; any other failure, or a write that takes nothing, ends it.
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return platform::SetLastFileError(errno), false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::unique_ptr<FaxPage> CreateFaxPage(const std::string& file) {
  std::optional<std::string> path = platform::MapPath(file);
  if (!path) return nullptr;
  // An older page file of that name is emptied first. The new file is readable by its owner alone,
  // and the descriptor is not passed on to programs started meanwhile.
  int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    platform::SetLastFileError(errno);
    return nullptr;
  }
  return std::make_unique<FaxPage>(fd);
}

void WriteFaxPages(OWindow* w, int32_t from, int32_t to, bool report) {
  {
    DisplayLock lock(w);
    w->printing = 1;
    // The result is not looked at, because the folder usually exists already; if it cannot be
    // made, opening the page files fails instead.
    if (std::optional<std::string> folder = platform::MapPath("C:\\faxes")) mkdir(folder->c_str(), 0700);
    w->physical_offset_x = w->physical_offset_y = 0;
    // No device is there to ask, so offsets and resolution are fixed. They are set before the
    // frame and the origins are worked out from them.
    w->print_dpi_x = w->print_dpi_y = 600;
    platform::Rect frame = PageFrame(w);
    int32_t page = 0;
    for (PageCell* c = w->cells; c && page < to; c = c->next) {
      // The left edge is tested first, so a cell to the right does not raise the page number.
      // Pages before the range are counted but not written.
      if (c->rect.left > 0 || ++page < from) continue;
      char name[32];
      // Two digits at least: page 3 becomes fax03.emf and page 100 fax100.emf. Even a ten-digit
      // number needs only 27 of the 32 characters.
      std::snprintf(name, sizeof name, "c:\\faxes\\fax%02d.emf", page);
      std::unique_ptr<FaxPage> fax = CreateFaxPage(name);
      // Only this page is lost; the number has moved on already, so later files keep their own
      // page numbers.
      if (!fax) continue;
      w->print_origin_x = 0;
      w->print_origin_y = TwidsToDeviceY(w, MulInt32(page - 1, w->page_height));
      WhiteFrame(fax->dc(), {0, 0, frame.right - 1, frame.bottom - 1});
      for (DisplayItem* i = c->items; i; i = i->next)
        if (Drawable(i)) PaintItem(i, w, fax->dc(), kPageConverters);
      fax->Close();
    }
    w->printing = 0;
  }
  // Queued after the block has let go of the display lock and cleared the printing field, so
  // whoever reacts to it finds the pages finished.
  if (report) QueueCommand(w, {-2});
}

// A device that reports several kinds combined matches none of them, and PrintPage then takes the
// metafile route for blended pages.
bool CanAlphaBlend(const platform::PrinterDC& device) {
  int32_t caps = device.GetDeviceCaps(platform::SHADEBLENDCAPS);
  return caps == platform::SB_CONST_ALPHA || caps == platform::SB_PIXEL_ALPHA || caps == platform::SB_PREMULT_ALPHA;
}

void SetFaxRotation(platform::DeviceContext& dc, bool rotate) {
  if (!rotate) {
    // The transform goes back to the identity before the mode changes, since the compatible mode
    // cannot be set while another transform is in force. The other way round, the advanced mode
    // has to come first.
    dc.SetWorldTransform({});
    dc.SetGraphicsMode(platform::kGmCompatible);
    return;
  }
  dc.SetGraphicsMode(platform::kGmAdvanced);
  // Turned without an offset the page would land above the paper; the paper's height
  // brings it back on.
  dc.SetWorldTransform({0, -1, 1, 0, 0, static_cast<double>(dc.height())});
}

// Unlike the other two routes this one has no page range and no layer test. The device is opened
// before the lock is taken, so a job that cannot start returns -1 with the window's fields
// unchanged.
int32_t FaxWindow(OWindow* w, const platform::FaxPrintInfo& info, bool rotate) {
  int32_t job = 0;
  std::unique_ptr<platform::PrinterDC> device = platform::FaxStartPrintJob(w->fax_printer, info, &job);
  if (!device) return -1;
  platform::DeviceContext& dc = device->dc();
  SetFaxRotation(dc, rotate);
  dc.SelectClipRect(nullptr);
  DisplayLock lock(w);
  w->physical_offset_x = device->GetDeviceCaps(platform::PHYSICALOFFSETX);
  w->physical_offset_y = device->GetDeviceCaps(platform::PHYSICALOFFSETY);
  w->print_dpi_x = device->GetDeviceCaps(platform::LOGPIXELSX);
  w->print_dpi_y = device->GetDeviceCaps(platform::LOGPIXELSY);
  w->print_origin_x = 0;
  // Fonts are made for the fax device, as for any printed page.
  w->printing = 1;
  int32_t page = 0;
  for (PageCell* c = w->cells; c; c = c->next) {
    // The page number is used before it is raised, so the first cell gets origin 0, the second one
    // page height, and so on.
    w->print_origin_y = TwidsToDeviceY(w, MulInt32(page++, w->page_height));
    if (!device->StartPage()) ExecError("WM_FAXDOCUMEMT - StartPage %s", LastErrorName());
    for (DisplayItem* i = c->items; i; i = i->next) PaintItem(i, w, dc, kPageConverters);
    if (!device->EndPage()) ExecError("WM_FAXDOCUMEMT - EndPage %s", LastErrorName());
  }
  w->printing = 0;
  if (!device->EndDoc()) ExecError("WM_FAXDOCUMEMT - EndDoc %s", LastErrorName());
  return job;
}

int32_t SendFaxService(OWindow* w, const platform::FaxPrintInfo& info, bool rotate) {
  // The info may be captured by reference because the call does not return before the window
  // thread has finished with it.
  return static_cast<int32_t>(SendWindowRequest(w, kMsgFaxService, [w, &info, rotate] { return FaxWindow(w, info, rotate); }));
}
