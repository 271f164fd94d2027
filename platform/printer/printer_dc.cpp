// A print job's device context: a PDF surface whose device units are 600 to the inch,
// written to an anonymous file until the document ends and the sink takes it.
#include <cmath>
#include <cstdio>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"
#include "platform/printer/job_sink.h"
#include "platform/printer/printer.h"

namespace platform {
namespace {

constexpr int32_t kDotsPerInch = 600;

cairo_status_t WriteSpool(void* closure, const unsigned char* data, unsigned int length) {
  auto* spool = static_cast<std::FILE*>(closure);
  if (!spool) return CAIRO_STATUS_WRITE_ERROR;
  return std::fwrite(data, 1, length, spool) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

int32_t DeviceUnits(double points) { return static_cast<int32_t>(std::lround(points * kDotsPerInch / 72.0)); }

}  // namespace

PrinterDC::PrinterDC(std::unique_ptr<JobSink> sink, const DevMode& mode) : sink_(std::move(sink)), mode_(mode) {
  PagePoints page = PageSizeInPoints(mode_);
  width_ = DeviceUnits(page.width);
  height_ = DeviceUnits(page.height);
  spool_ = std::tmpfile();
  surface_ = cairo_pdf_surface_create_for_stream(WriteSpool, spool_, page.width, page.height);
  cairo_surface_set_device_scale(surface_, 72.0 / kDotsPerInch, 72.0 / kDotsPerInch);
  cairo_surface_set_fallback_resolution(surface_, kDotsPerInch, kDotsPerInch);
  dc_ = std::make_unique<DeviceContext>(surface_, width_, height_);
}

PrinterDC::~PrinterDC() {
  if (state_ == State::kInDoc || state_ == State::kInPage) sink_->Abandon();
  dc_.reset();
  cairo_surface_destroy(surface_);
  if (spool_) std::fclose(spool_);
}

int32_t PrinterDC::GetDeviceCaps(int32_t index) const {
  switch (index) {
    case HORZRES:
    case PHYSICALWIDTH: return width_;
    case VERTRES:
    case PHYSICALHEIGHT: return height_;
    case LOGPIXELSX:
    case LOGPIXELSY: return kDotsPerInch;
    // A PDF page has no unprintable margin; what the printer cannot reach it fits.
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

int32_t PrinterDC::StartDoc(const std::string& name) {
  if (state_ != State::kReady || !spool_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  job_ = sink_->Begin(name, mode_);
  if (job_ <= 0) return 0;
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, Cp1252ToUtf8(name).c_str());
  state_ = State::kInDoc;
  return job_;
}

bool PrinterDC::StartPage() {
  if (state_ != State::kInDoc) return SetLastError(kErrorInvalidHandle), false;
  state_ = State::kInPage;
  return true;
}

bool PrinterDC::EndPage() {
  if (state_ != State::kInPage) return SetLastError(kErrorInvalidHandle), false;
  cairo_surface_show_page(surface_);
  ++pages_;
  state_ = State::kInDoc;
  return true;
}

bool PrinterDC::EndDoc() {
  if (state_ == State::kInPage && !EndPage()) return false;
  if (state_ != State::kInDoc) return SetLastError(kErrorInvalidHandle), false;
  state_ = State::kEnded;
  // A document without pages prints nothing.
  if (pages_ == 0) {
    sink_->Abandon();
    return true;
  }
  cairo_surface_finish(surface_);
  bool written = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && std::fflush(spool_) == 0;
  if (!written) {
    SetLastError(kErrorDiskFull);
    sink_->Abandon();
    return false;
  }
  std::rewind(spool_);
  if (!sink_->Finish(spool_, pages_)) return false;
  output_path_ = sink_->OutputPath();
  return true;
}

}  // namespace platform
