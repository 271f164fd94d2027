// The printers there are: the file printer and the CUPS destinations, where each one is,
// this user's default, their default settings, and the device context a printer's name
// opens.
#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"
#include "platform/printer/job_sink.h"
#include "platform/printer/printer.h"
#include "platform/printer/spooler.h"
#include "platform/registry/registry.h"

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

// CUPS's printer-type bit of a queue that another server shares with us.
constexpr uint32_t kCupsPrinterRemote = 0x2;

// This user's choice of default printer, kept in the user's registry as Windows keeps it,
// so one user's choice never changes another's.
constexpr char kDefaultKey[] = "Printers";
constexpr char kDefaultValue[] = "Default";

std::string UsersDefault() {
  HKEY key = 0;
  if (RegOpenKeyEx(kHkeyCurrentUser, kDefaultKey, kKeyQueryValue, &key) != 0) return "";
  char name[1024] = {};
  uint32_t type = 0, size = sizeof name - 1;
  int32_t error = RegQueryValueEx(key, kDefaultValue, &type, name, &size);
  RegCloseKey(key);
  return error == 0 && type == kRegSz ? std::string(name) : "";
}

// A device URI without the user name and password it may carry: "smb://user:secret@host/q"
// is shown as "smb://host/q".
std::string WithoutCredentials(const std::string& uri) {
  size_t authority = uri.find("://");
  if (authority == std::string::npos) return uri;
  authority += 3;
  size_t end = uri.find_first_of("/?#", authority);
  size_t at = uri.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < authority) return uri;
  return uri.substr(0, authority) + uri.substr(at + 1);
}

// The host of a URI's authority, without port or credentials.
std::string HostOf(const std::string& uri) {
  std::string bare = WithoutCredentials(uri);
  size_t start = bare.find("://");
  if (start == std::string::npos) return "";
  start += 3;
  size_t end = bare.find_first_of(":/?#", start);
  return bare.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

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

std::vector<PrinterEntry> PrinterEntries() {
  std::vector<PrinterEntry> entries{{kFilePrinterName, "", PRINTER_ATTRIBUTE_LOCAL, "FILE:"}};
  {
    Destinations dests;
    // Instances are a queue's saved options; the queue is printed to by its own name.
    for (const cups_dest_t& dest : dests) {
      if (dest.instance) continue;
      PrinterEntry entry{dest.name, "", PRINTER_ATTRIBUTE_LOCAL, ""};
      const char* uri = dests.Option(&dest, "device-uri");
      if (uri) entry.port = WithoutCredentials(uri);
      const char* type = dests.Option(&dest, "printer-type");
      if (type && std::strtoul(type, nullptr, 10) & kCupsPrinterRemote) {
        entry.attributes = PRINTER_ATTRIBUTE_NETWORK;
        if (const char* shared_by = uri ? uri : dests.Option(&dest, "printer-uri-supported")) entry.server = "\\\\" + HostOf(shared_by);
      }
      const char* shared = dests.Option(&dest, "printer-is-shared");
      if (shared && std::string(shared) == "true") entry.attributes |= PRINTER_ATTRIBUTE_SHARED;
      entries.push_back(std::move(entry));
    }
  }
  std::string preferred = DefaultPrinterName();
  std::stable_partition(entries.begin(), entries.end(), [&](const PrinterEntry& e) { return e.name == preferred; });
  return entries;
}

std::vector<std::string> EnumPrinters() {
  std::vector<std::string> names;
  for (PrinterEntry& entry : PrinterEntries()) names.push_back(std::move(entry.name));
  return names;
}

std::string DefaultPrinterName() {
  if (std::string chosen = UsersDefault(); !chosen.empty())
    if (std::optional<DevMode> known = PrinterDefaults(chosen)) return known->deviceName;
  Destinations dests;
  for (const cups_dest_t& dest : dests)
    if (dest.is_default) return dest.name;
  return kFilePrinterName;
}

bool SetDefaultPrinter(const std::string& printer) {
  // There is always a default printer, which no name keeps.
  if (printer.empty()) return true;
  std::optional<DevMode> known = PrinterDefaults(printer);
  if (!known) return false;
  HKEY key = 0;
  uint32_t disposition = 0;
  int32_t error = RegCreateKeyEx(kHkeyCurrentUser, kDefaultKey, "", kKeySetValue, &key, &disposition);
  if (error == 0) {
    const std::string& name = known->deviceName;
    error = RegSetValueEx(key, kDefaultValue, kRegSz, name.c_str(), static_cast<uint32_t>(name.size() + 1));
    RegCloseKey(key);
  }
  if (error != 0) SetLastError(static_cast<uint32_t>(error));
  return error == 0;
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
  return std::make_unique<PrinterDC>(CupsSink(settings.deviceName, CUPS_FORMAT_PDF), settings);
}

}  // namespace platform
