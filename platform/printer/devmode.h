// A printer's device mode: the page and job settings a program hands the printer with a
// document. Field bits and values keep their Windows numbers; papers are the sizes the
// suite's windows ask for, or paper 0 with its own length and width.
#pragma once
#include <cstdint>
#include <optional>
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
enum : int16_t { DMPAPER_USER = 0, DMPAPER_A3 = 8, DMPAPER_A4 = 9, DMPAPER_A5 = 11, DMPAPER_ENV_DL = 27 };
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

}  // namespace platform
