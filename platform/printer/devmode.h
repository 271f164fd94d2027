// A printer's device mode: the page and job settings a program hands the printer with a
// document. Field bits and values keep their Windows numbers; papers are the common office
// papers and envelopes, or paper 0 with its own length and width.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Which fields a program has set.
enum : uint32_t {
  DM_ORIENTATION = 0x1,
  DM_PAPERSIZE = 0x2,
  DM_PAPERLENGTH = 0x4,
  DM_PAPERWIDTH = 0x8,
  DM_COPIES = 0x100,
  DM_DEFAULTSOURCE = 0x200,
  DM_DUPLEX = 0x1000,
  DM_COLLATE = 0x8000,
};
enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : int16_t {
  DMPAPER_USER = 0,
  DMPAPER_LETTER = 1,
  DMPAPER_TABLOID = 3,
  DMPAPER_LEGAL = 5,
  DMPAPER_EXECUTIVE = 7,
  DMPAPER_A3 = 8,
  DMPAPER_A4 = 9,
  DMPAPER_A5 = 11,
  DMPAPER_B5 = 13,
  DMPAPER_ENV_10 = 20,
  DMPAPER_ENV_DL = 27,
  DMPAPER_ENV_C5 = 28,
  DMPAPER_ENV_B5 = 34,
  DMPAPER_ENV_MONARCH = 37,
};
enum : int16_t {
  DMBIN_UPPER = 1,
  DMBIN_LOWER = 2,
  DMBIN_MIDDLE = 3,
  DMBIN_MANUAL = 4,
  DMBIN_ENVELOPE = 5,
  DMBIN_AUTO = 7,
  DMBIN_LARGECAPACITY = 11,
};
enum : int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : int16_t { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };

struct DevMode {
  std::string deviceName;
  uint32_t fields = 0;
  int16_t orientation = DMORIENT_PORTRAIT;
  int16_t paperSize = DMPAPER_A4;
  int16_t paperLength = 0;  // tenths of a millimetre, for paper 0
  int16_t paperWidth = 0;
  int16_t copies = 1;
  int16_t defaultSource = 0;
  int16_t duplex = DMDUP_SIMPLEX;
  int16_t collate = DMCOLLATE_FALSE;
};

// The paper's shorter and longer side in tenths of a millimetre: a known paper's own, paper
// 0's length and width; nothing for a paper we do not know or a side of 0 or less.
struct PaperSides {
  int32_t shorter = 0;
  int32_t longer = 0;
};
std::optional<PaperSides> PaperSize(const DevMode& mode);

// The page as the printer lays it out, in points (1/72 inch): the paper turned when the
// orientation is landscape. Unknown papers print on A4.
struct PagePoints {
  double width = 0;
  double height = 0;
};
PagePoints PageSizeInPoints(const DevMode& mode);

// The IPP media name of the paper ("iso_a4_210x297mm", a custom size for paper 0), and the
// paper of a media name (nothing for names we do not know).
std::string MediaName(const DevMode& mode);
std::optional<int16_t> PaperOfMedia(const std::string& media);

// The papers we know by number, each with its sides, its IPP media name and the name a
// printer shows for it.
struct KnownPaper {
  int16_t code;
  int32_t shorter, longer;  // tenths of a millimetre
  const char* media;
  const char* name;
};
std::span<const KnownPaper> KnownPapers();

// The paper bins we know by number, each with its IPP media source and its name.
struct KnownBin {
  int16_t bin;
  const char* source;
  const char* name;
};
std::span<const KnownBin> KnownBins();

}  // namespace platform
