// The file printer's capabilities, and a CUPS queue's from its Get-Printer-Attributes answer.
#include "platform/printer/capabilities.h"

#include <algorithm>
#include <functional>

#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"
#include "platform/printer/printer.h"

namespace platform {
namespace {

constexpr uint32_t kErrorNotReady = 21;
constexpr int kIppLandscape = 4;

// The file printer writes any paper it is given, one side of it, in colour.
PrinterCapabilities FilePrinterCapabilities() {
  PrinterCapabilities caps;
  std::span<const KnownPaper> papers = KnownPapers();
  caps.papers.assign(papers.begin(), papers.end());
  // Without trays that could be empty, all papers count as loaded.
  caps.ready = caps.papers;
  for (const KnownBin& bin : KnownBins())
    if (bin.bin == DMBIN_AUTO) caps.bins.push_back(bin);
  caps.resolutions = {{600, 600}};
  caps.pages_per_sheet = {1};
  caps.media_types = {{DMMEDIA_STANDARD, "Standard"}};
  caps.languages = {"PDF"};
  caps.max_copies = 9999;
  // Duplex keeps its default of false.
  caps.collate = caps.colour = caps.landscape = true;
  return caps;
}

// The printer's attributes for the length of a call.
class PrinterAttributes {
 public:
  // Sends the request and waits for the answer. cupsDoRequest frees the request itself, so only
  // the response is left for the destructor. A null response means that no answer came, which
  // answered() reports.
  explicit PrinterAttributes(const std::string& printer) {
    ipp_t* request = cups_->ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    std::string uri = "ipp://localhost/printers/" + printer;
    cups_->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    response_ = cups_->cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  }
  ~PrinterAttributes() {
    if (response_) cups_->ippDelete(response_);
  }
  // A copy would free the same response a second time.
  PrinterAttributes(const PrinterAttributes&) = delete;
  PrinterAttributes& operator=(const PrinterAttributes&) = delete;

  bool answered() const { return response_ != nullptr; }

  // Each value of the attribute, by its index.
  void Each(const char* name, const std::function<void(ipp_attribute_t*, int)>& visit) const {
    // IPP_TAG_ZERO accepts a value of whatever type. An attribute the queue did not send counts as
    // having no values, so visit is not called and the caller's defaults stand.
    ipp_attribute_t* attribute = cups_->ippFindAttribute(response_, name, IPP_TAG_ZERO);
    for (int i = 0, n = attribute ? cups_->ippGetCount(attribute) : 0; i < n; ++i) visit(attribute, i);
  }
  std::vector<std::string> Words(const char* name) const {
    std::vector<std::string> words;
    Each(name, [&](ipp_attribute_t* a, int i) {
      // Values that are not text give null and are left out.
      if (const char* word = cups_->ippGetString(a, i, nullptr)) words.push_back(word);
    });
    return words;
  }
  bool Has(const char* name, const std::string& word) const {
    std::vector<std::string> words = Words(name);
    return std::find(words.begin(), words.end(), word) != words.end();
  }
  const CupsRoutines* cups() const { return cups_; }

 private:
  const CupsRoutines* cups_ = Cups();
  ipp_t* response_ = nullptr;
};

// Keeps the queue's order. Media names without a known paper code are dropped, and when several
// names lead to one code, the paper is listed once.
std::vector<KnownPaper> PapersOf(const std::vector<std::string>& media) {
  std::vector<KnownPaper> papers;
  for (const std::string& name : media) {
    std::optional<int16_t> code = PaperOfMedia(name);
    if (!code) continue;
    for (const KnownPaper& paper : KnownPapers())
      if (paper.code == *code && std::none_of(papers.begin(), papers.end(), [&](const KnownPaper& p) { return p.code == *code; }))
        papers.push_back(paper);
  }
  return papers;
}

// Starts from the defaults of PrinterCapabilities and changes what the answer mentions, so a queue
// that leaves out an attribute gets an empty list, false, or one copy.
PrinterCapabilities QueueCapabilities(const PrinterAttributes& attributes) {
  const CupsRoutines* cups = attributes.cups();
  PrinterCapabilities caps;
  caps.papers = PapersOf(attributes.Words("media-supported"));
  caps.ready = PapersOf(attributes.Words("media-ready"));
  // Sources that match no known bin are left out.
  for (const std::string& source : attributes.Words("media-source-supported"))
    for (const KnownBin& bin : KnownBins())
      if (source == bin.source) caps.bins.push_back(bin);
  attributes.Each("printer-resolution-supported", [&](ipp_attribute_t* a, int i) {
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x = cups->ippGetResolution(a, i, &y, &units);
    // Turns dots per centimetre into dots per inch. Multiplying first keeps the precision in whole
    // numbers: 236 * 254 / 100 is 599, while dividing first would give 508.
    if (units == IPP_RES_PER_CM) x = x * 254 / 100, y = y * 254 / 100;
    caps.resolutions.push_back({x, y});
  });
  attributes.Each("number-up-supported", [&](ipp_attribute_t* a, int i) {
    // Zero or negative counts are not page counts and are skipped.
    if (int n = cups->ippGetInteger(a, i); n > 0) caps.pages_per_sheet.push_back(n);
  });
  // Only these three words have a Windows media number here; other media types are not reported.
  const std::pair<const char*, MediaType> kMediaTypes[] = {
      {"stationery", {DMMEDIA_STANDARD, "Standard"}},
      {"transparency", {DMMEDIA_TRANSPARENCY, "Transparency"}},
      {"photographic-glossy", {DMMEDIA_GLOSSY, "Glossy"}},
  };
  for (const std::string& type : attributes.Words("media-type-supported"))
    for (const auto& [word, media] : kMediaTypes)
      if (type == word) caps.media_types.push_back(media);
  caps.languages = {"PDF"};
  // ippGetRange returns the lower bound, which is not needed, and writes the upper one through the
  // pointer: a range of 1 to 99 sets max_copies to 99.
  attributes.Each("copies-supported", [&](ipp_attribute_t* a, int i) { cups->ippGetRange(a, i, &caps.max_copies); });
  // One value other than "one-sided" is enough, and later values do not undo it.
  for (const std::string& sides : attributes.Words("sides-supported")) caps.duplex = caps.duplex || sides != "one-sided";
  caps.collate = attributes.Has("multiple-document-handling-supported", "separate-documents-collated-copies");
  attributes.Each("color-supported", [&](ipp_attribute_t* a, int i) { caps.colour = cups->ippGetBoolean(a, i); });
  // The attribute lists several orientations, so the result is combined with "or"; plain
  // assignment would keep only the last one.
  attributes.Each("orientation-requested-supported", [&](ipp_attribute_t* a, int i) {
    caps.landscape = caps.landscape || cups->ippGetInteger(a, i) == kIppLandscape;
  });
  return caps;
}

}  // namespace

std::optional<PrinterCapabilities> GetPrinterCapabilities(const std::string& printer) {
  std::optional<DevMode> known = PrinterDefaults(printer);
  // The last error is left as PrinterDefaults set it.
  if (!known) return std::nullopt;
  // From here on the name in the returned settings is used, not the argument, both for this choice
  // and for the queue's address.
  if (known->deviceName == kFilePrinterName) return FilePrinterCapabilities();
  // Holds the response until the function returns; QueueCapabilities copies what it needs out of
  // it before then.
  PrinterAttributes attributes(known->deviceName);
  if (!attributes.answered()) {
    SetLastError(kErrorNotReady);
    return std::nullopt;
  }
  return QueueCapabilities(attributes);
}

}  // namespace platform
