// devicecapabilities over the printer layer's capabilities. Each index keeps its Windows
// number and its answer's shape: a pair of extents, one integer, or a list of entries of a
// fixed size that must fit the 8192-byte area the answer is read into.
#include "zov/builtins/device_capabilities.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/eval.h"

namespace {

enum : int32_t {
  DC_FIELDS = 1,
  DC_PAPERS = 2,
  DC_PAPERSIZE = 3,
  DC_MINEXTENT = 4,
  DC_MAXEXTENT = 5,
  DC_BINS = 6,
  DC_DUPLEX = 7,
  DC_SIZE = 8,
  DC_EXTRA = 9,
  DC_VERSION = 10,
  DC_DRIVER = 11,
  DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13,
  DC_FILEDEPENDENCIES = 14,
  DC_TRUETYPE = 15,
  DC_PAPERNAMES = 16,
  DC_ORIENTATION = 17,
  DC_COPIES = 18,
  DC_BINADJUST = 19,
  DC_EMF_COMPLIANT = 20,
  DC_DATATYPE_PRODUCED = 21,
  DC_COLLATE = 22,
  DC_MANUFACTURER = 23,
  DC_MODEL = 24,
  DC_PERSONALITY = 25,
  DC_PRINTRATE = 26,
  DC_PRINTRATEUNIT = 27,
  DC_PRINTERMEM = 28,
  DC_MEDIAREADY = 29,
  DC_STAPLE = 30,
  DC_PRINTRATEPPM = 31,
  DC_COLORDEVICE = 32,
  DC_NUP = 33,
  DC_MEDIATYPENAMES = 34,
  DC_MEDIATYPES = 35,
};

constexpr int32_t kAnswerArea = 8192;
constexpr int32_t kDevModeSize = 156;
constexpr int32_t kDevModeVersion = 0x401;
constexpr int32_t kTrueTypeDownload = 2;
constexpr uint32_t kErrorNotSupported = 50;

// The file-dependency list is one the running Windows never offered.
bool Refused(int32_t index) { return index == DC_FILEDEPENDENCIES; }

// Indexes answered by one integer.
bool SingleValue(int32_t index) {
  switch (index) {
    case DC_FIELDS: case DC_DUPLEX: case DC_SIZE: case DC_EXTRA: case DC_VERSION: case DC_DRIVER: case DC_TRUETYPE:
    case DC_ORIENTATION: case DC_COPIES: case DC_BINADJUST: case DC_EMF_COMPLIANT: case DC_DATATYPE_PRODUCED:
    case DC_COLLATE: case DC_MANUFACTURER: case DC_MODEL: case DC_PRINTRATE: case DC_PRINTRATEUNIT:
    case DC_PRINTERMEM: case DC_STAPLE: case DC_PRINTRATEPPM: case DC_COLORDEVICE:
      return true;
    default:
      return false;
  }
}

int32_t SingleAnswer(const platform::PrinterCapabilities& c, int32_t index) {
  switch (index) {
    case DC_FIELDS:
      return static_cast<int32_t>(platform::DM_ORIENTATION | platform::DM_PAPERSIZE | platform::DM_PAPERLENGTH |
                                  platform::DM_PAPERWIDTH | platform::DM_COPIES | platform::DM_DEFAULTSOURCE |
                                  (c.duplex ? uint32_t{platform::DM_DUPLEX} : 0u) |
                                  (c.collate ? uint32_t{platform::DM_COLLATE} : 0u));
    case DC_DUPLEX: return c.duplex;
    case DC_SIZE: return kDevModeSize;
    case DC_VERSION: return kDevModeVersion;
    case DC_DRIVER: return 1;
    case DC_TRUETYPE: return kTrueTypeDownload;
    case DC_ORIENTATION: return c.landscape ? 90 : 0;
    case DC_COPIES: return c.max_copies;
    case DC_DATATYPE_PRODUCED: return 1;  // RAW
    case DC_COLLATE: return c.collate;
    case DC_COLORDEVICE: return c.colour;
    // What the printer does not tell: its maker, model, speed and memory.
    case DC_MANUFACTURER: case DC_MODEL: case DC_PRINTRATE: case DC_PRINTRATEUNIT: case DC_PRINTERMEM:
    case DC_PRINTRATEPPM:
      return -1;
    default:  // no extra device-mode bytes, bin adjustment, metafile spooling or stapling
      return 0;
  }
}

// The smallest or largest paper's extent: width in the low 16 bits, height in the high.
int32_t Extent(const platform::PrinterCapabilities& c, bool largest) {
  int32_t width = 0, height = 0;
  for (const platform::KnownPaper& p : c.papers) {
    bool first = &p == &c.papers.front();
    width = first ? p.shorter : largest ? std::max(width, p.shorter) : std::min(width, p.shorter);
    height = first ? p.longer : largest ? std::max(height, p.longer) : std::min(height, p.longer);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(height) << 16 | (static_cast<uint32_t>(width) & 0xFFFF));
}

using Entry = std::variant<int32_t, std::pair<int32_t, int32_t>, std::string>;

// The bytes one entry of a list answer takes; 0 for an index with no list.
int32_t EntryBytes(int32_t index) {
  switch (index) {
    case DC_PAPERS: case DC_BINS: return 2;
    case DC_PAPERSIZE: return 8;
    case DC_BINNAMES: return 24;
    // A resolution is two entries, its x and its y.
    case DC_NUP: case DC_MEDIATYPES: case DC_ENUMRESOLUTIONS: return 4;
    case DC_PAPERNAMES: case DC_MEDIAREADY: case DC_MEDIATYPENAMES: return 64;
    case DC_PERSONALITY: return 32;
    default: return 0;
  }
}

// A name in its fixed-width entry.
std::string Fitted(const std::string& name, int32_t index) { return name.substr(0, static_cast<size_t>(EntryBytes(index))); }

std::vector<Entry> ListEntries(const platform::PrinterCapabilities& c, int32_t index) {
  std::vector<Entry> out;
  switch (index) {
    case DC_PAPERS: for (const auto& p : c.papers) out.emplace_back(int32_t{p.code}); break;
    case DC_PAPERSIZE: for (const auto& p : c.papers) out.emplace_back(std::pair{p.shorter, p.longer}); break;
    case DC_PAPERNAMES: for (const auto& p : c.papers) out.emplace_back(Fitted(p.name, index)); break;
    case DC_MEDIAREADY: for (const auto& p : c.ready) out.emplace_back(Fitted(p.name, index)); break;
    case DC_BINS: for (const auto& b : c.bins) out.emplace_back(int32_t{b.bin}); break;
    case DC_BINNAMES: for (const auto& b : c.bins) out.emplace_back(Fitted(b.name, index)); break;
    // Every resolution gives its x and its y, one integer each.
    case DC_ENUMRESOLUTIONS: for (const auto& r : c.resolutions) out.emplace_back(r.x), out.emplace_back(r.y); break;
    case DC_NUP: for (int32_t n : c.pages_per_sheet) out.emplace_back(n); break;
    case DC_MEDIATYPES: for (const auto& m : c.media_types) out.emplace_back(m.number); break;
    case DC_MEDIATYPENAMES: for (const auto& m : c.media_types) out.emplace_back(Fitted(m.name, index)); break;
    case DC_PERSONALITY: for (const auto& l : c.languages) out.emplace_back(Fitted(l, index)); break;
  }
  return out;
}

RV OneElement(RV value) {
  RV t = Protect(MakeTuple());
  AppendValue(t, value);
  return Unprotect1(t);
}

RV ErrorResult(const char* name) { return OneElement(MakeString(name)); }

RV ElementOf(const Entry& entry) {
  if (const auto* n = std::get_if<int32_t>(&entry)) return MakeInteger(*n);
  if (const auto* text = std::get_if<std::string>(&entry)) return MakeString(text->c_str());
  const auto& [x, y] = std::get<std::pair<int32_t, int32_t>>(entry);
  RV pair = Protect(MakeTuple());
  AppendValue(pair, MakeInteger(x));
  AppendValue(pair, MakeInteger(y));
  return Unprotect1(pair);
}

}  // namespace

RV CapabilityResult(const std::optional<platform::PrinterCapabilities>& printer, int32_t index) {
  if (Refused(index)) return ErrorResult("ERROR_UNSUPPORTED");
  if (index == DC_MINEXTENT || index == DC_MAXEXTENT) {
    auto answer = static_cast<uint32_t>(printer ? Extent(*printer, index == DC_MAXEXTENT) : -1);
    RV t = Protect(MakeTuple());
    AppendValue(t, MakeInteger(static_cast<int32_t>(answer & 0xFFFF)));
    AppendValue(t, MakeInteger(static_cast<int32_t>(answer >> 16)));
    return Unprotect1(t);
  }
  if (SingleValue(index)) return OneElement(MakeInteger(printer ? SingleAnswer(*printer, index) : -1));
  // A list; the answer -1 (no printer, or an index that has no list) gives the error's name.
  if (printer && EntryBytes(index) == 0) platform::SetLastError(kErrorNotSupported);
  if (!printer || EntryBytes(index) == 0) return ErrorResult(LastErrorName());
  std::vector<Entry> entries = ListEntries(*printer, index);
  if (static_cast<int64_t>(entries.size()) * EntryBytes(index) > kAnswerArea) return ErrorResult("ERROR_INSUFFICIENT_BUFFER");
  RV t = Protect(MakeTuple());
  for (const Entry& entry : entries) AppendValue(t, ElementOf(entry));
  return Unprotect1(t);
}

RV DeviceCapabilitiesNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV || AsTuple(value)->order != 3) ArgumentError(operand, "devicecapabilities requires order 3");
  RV printer = ElementValue(value, 0), port = ElementValue(value, 1), index = ElementValue(value, 2);
  if (printer->type != STRING_RV || port->type != STRING_RV || index->type != REF_RV)
    ArgumentError(operand, "devicecapabilities requires tuple of format (string, string, ref)");
  // Printers are found by name alone: the port names no printer here.
  return CapabilityResult(platform::GetPrinterCapabilities(StringOf(printer)), IntegerOf(index));
}
