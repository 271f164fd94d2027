// The printers there are: the file printer and the CUPS destinations, their default
// settings, and the device context a printer's name opens.
#include <strings.h>

#include <algorithm>

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"
#include "platform/printer/job_sink.h"
#include "platform/printer/printer.h"

namespace platform {
namespace {

constexpr uint32_t kErrorInvalidPrinterName = 1801;

// The file printer's own name and the names programs give a PDF printer.
bool IsFilePrinter(const std::string& name) {
  for (const char* alias : {kFilePrinterName, "Fineprint pdfFactory", "pdfFactory"})
    if (strcasecmp(name.c_str(), alias) == 0) return true;
  return false;
}

// CUPS's destinations for the length of a call.
class Destinations {
 public:
  Destinations() {
    if (cups_) count_ = cups_->cupsGetDests(&dests_);
  }
  ~Destinations() {
    if (cups_) cups_->cupsFreeDests(count_, dests_);
  }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  const cups_dest_t* begin() const { return dests_; }
  const cups_dest_t* end() const { return dests_ + count_; }
  const cups_dest_t* Find(const std::string& name) const {
    return cups_ && count_ > 0 ? cups_->cupsGetDest(name.c_str(), nullptr, count_, dests_) : nullptr;
  }
  const char* Option(const cups_dest_t* dest, const char* name) const {
    return cups_->cupsGetOption(name, dest->num_options, dest->options);
  }

 private:
  const CupsRoutines* cups_ = Cups();
  cups_dest_t* dests_ = nullptr;
  int count_ = 0;
};

std::string JobDescription(const JobRecord& job) {
  const DevMode& m = job.mode;
  auto number = [](const char* name, int32_t value) { return ",\n  \"" + std::string(name) + "\": " + std::to_string(value); };
  return "{\n  \"job\": " + std::to_string(job.job) + ",\n  \"document\": " + JsonString(job.document) +
         ",\n  \"printer\": " + JsonString(m.deviceName) + number("pages", job.pages) + number("fields", m.fields) +
         ",\n  \"orientation\": \"" + (m.orientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait") + "\"" +
         number("paper", m.paperSize) + number("paper_length", m.paperLength) + number("paper_width", m.paperWidth) +
         number("copies", m.copies) + number("collate", m.collate) + number("duplex", m.duplex) +
         number("default_source", m.defaultSource) + "\n}\n";
}

}  // namespace

std::string FilePrinterFolder() { return DesktopFolder() + "/printer"; }

std::vector<std::string> EnumPrinters() {
  std::vector<std::string> names{kFilePrinterName};
  Destinations dests;
  // Instances are a queue's saved options; the queue is printed to by its own name.
  for (const cups_dest_t& dest : dests)
    if (!dest.instance) names.push_back(dest.name);
  std::string preferred = DefaultPrinterName();
  std::stable_partition(names.begin(), names.end(), [&](const std::string& n) { return n == preferred; });
  return names;
}

std::string DefaultPrinterName() {
  Destinations dests;
  for (const cups_dest_t& dest : dests)
    if (dest.is_default) return dest.name;
  return kFilePrinterName;
}

std::optional<DevMode> PrinterDefaults(const std::string& printer) {
  DevMode mode;
  if (IsFilePrinter(printer)) {
    mode.deviceName = kFilePrinterName;
    return mode;
  }
  Destinations dests;
  const cups_dest_t* dest = dests.Find(printer);
  if (!dest) {
    SetLastError(kErrorInvalidPrinterName);
    return std::nullopt;
  }
  mode.deviceName = dest->name;
  if (const char* media = dests.Option(dest, "media"))
    if (auto paper = PaperOfMedia(media)) mode.paperSize = *paper;
  if (const char* sides = dests.Option(dest, "sides")) {
    std::string s = sides;
    mode.duplex = s == "two-sided-long-edge" ? DMDUP_VERTICAL : s == "two-sided-short-edge" ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
  }
  return mode;
}

std::unique_ptr<PrinterDC> PrinterDC::Create(const std::string& printer, const DevMode& mode) {
  std::optional<DevMode> known = PrinterDefaults(printer);
  if (!known) return nullptr;
  DevMode settings = mode;
  settings.deviceName = known->deviceName;
  if (settings.deviceName == kFilePrinterName)
    return std::make_unique<PrinterDC>(NumberedFolderSink(FilePrinterFolder(), JobDescription), settings);
  return std::make_unique<PrinterDC>(CupsSink(settings.deviceName), settings);
}

}  // namespace platform
