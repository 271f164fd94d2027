// What a printer can do, as a program asks before it sets up a document: its papers and
// bins, the papers loaded, resolutions, copies, duplex, collation, colour and orientation.
// The file printer has a fixed table; a CUPS queue answers from its IPP attributes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer/devmode.h"

namespace platform {

// Media types, with Windows' numbers.
enum : int32_t { DMMEDIA_STANDARD = 1, DMMEDIA_TRANSPARENCY = 2, DMMEDIA_GLOSSY = 3 };

struct Resolution {
  int32_t x = 0, y = 0;  // dots per inch
};

struct MediaType {
  int32_t number = 0;
  std::string name;
};

struct PrinterCapabilities {
  std::vector<KnownPaper> papers;
  std::vector<KnownBin> bins;
  std::vector<KnownPaper> ready;  // the papers loaded
  std::vector<Resolution> resolutions;
  std::vector<int32_t> pages_per_sheet;
  std::vector<MediaType> media_types;
  std::vector<std::string> languages;  // what the printer is sent: "PDF"
  int32_t max_copies = 1;
  bool duplex = false;
  bool collate = false;
  bool colour = false;
  bool landscape = false;
};

// Nothing (last error set) when there is no such printer or it cannot be asked.
std::optional<PrinterCapabilities> GetPrinterCapabilities(const std::string& printer);

}  // namespace platform
