// Papers, their sizes, names and IPP media names, and the paper bins.
#include "platform/printer/devmode.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// Turns a device mode's paper and bin numbers into sides, page sizes and IPP names, and media
// names back into paper numbers, from two constant tables. PaperSize settles which sides apply,
// with paper 0 taking them from the mode; PageSizeInPoints and the custom branch of MediaName
// build on its answer and put A4 in where it has none. Nothing here changes at run time, so calls
// can come in any order.
constexpr KnownPaper kPapers[] = {
    {DMPAPER_LETTER, 2159, 2794, "na_letter_8.5x11in", "Letter"},
    {DMPAPER_TABLOID, 2794, 4318, "na_ledger_11x17in", "Tabloid"},
    {DMPAPER_LEGAL, 2159, 3556, "na_legal_8.5x14in", "Legal"},
    {DMPAPER_EXECUTIVE, 1842, 2667, "na_executive_7.25x10.5in", "Executive"},
    {DMPAPER_A3, 2970, 4200, "iso_a3_297x420mm", "A3"},
    {DMPAPER_A4, 2100, 2970, "iso_a4_210x297mm", "A4"},
    {DMPAPER_A5, 1480, 2100, "iso_a5_148x210mm", "A5"},
    {DMPAPER_B5, 1820, 2570, "jis_b5_182x257mm", "B5 (JIS)"},
    {DMPAPER_ENV_10, 1048, 2413, "na_number-10_4.125x9.5in", "Envelope #10"},
    {DMPAPER_ENV_DL, 1100, 2200, "iso_dl_110x220mm", "Envelope DL"},
    {DMPAPER_ENV_C5, 1620, 2290, "iso_c5_162x229mm", "Envelope C5"},
    {DMPAPER_ENV_B5, 1760, 2500, "iso_b5_176x250mm", "Envelope B5"},
    {DMPAPER_ENV_MONARCH, 984, 1905, "na_monarch_3.875x7.5in", "Envelope Monarch"},
};

constexpr KnownBin kBins[] = {
    {DMBIN_UPPER, "top", "Upper tray"},
    {DMBIN_LOWER, "bottom", "Lower tray"},
    {DMBIN_MIDDLE, "middle", "Middle tray"},
    {DMBIN_MANUAL, "manual", "Manual feed"},
    {DMBIN_ENVELOPE, "envelope", "Envelope feeder"},
    {DMBIN_AUTO, "auto", "Automatically select"},
    {DMBIN_LARGECAPACITY, "large-capacity", "Large capacity tray"},
};

const KnownPaper* FindPaper(int16_t code) {
  auto at = std::find_if(std::begin(kPapers), std::end(kPapers), [code](const KnownPaper& p) { return p.code == code; });
  return at == std::end(kPapers) ? nullptr : at;
}

// Tenths of a millimetre as millimetres: "254" or "254.5".
std::string Millimetres(int32_t tenths) {
  // 2100 gives "210" and 2794 gives "279.4". Negative tenths would put a sign in both parts, so
  // callers pass only sides above 0.
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text += "." + std::to_string(tenths % 10);
  return text;
}

}  // namespace

std::optional<PaperSides> PaperSize(const DevMode& mode) {
  if (mode.paperSize == DMPAPER_USER) {
    if (mode.paperLength <= 0 || mode.paperWidth <= 0) return std::nullopt;
    // Length and width may come in either order: 1500 by 1000 still gives shorter 1000 and longer
    // 1500. Only the orientation turns the page.
    return PaperSides{std::min<int32_t>(mode.paperLength, mode.paperWidth), std::max<int32_t>(mode.paperLength, mode.paperWidth)};
  }
  const KnownPaper* paper = FindPaper(mode.paperSize);
  if (!paper) return std::nullopt;
  return PaperSides{paper->shorter, paper->longer};
}

PagePoints PageSizeInPoints(const DevMode& mode) {
  PaperSides sides = PaperSize(mode).value_or(PaperSides{2100, 2970});
  // An inch is 254 tenths of a millimetre, so A4 becomes about 595.3 by 841.9 points.
  double shorter = sides.shorter * 72.0 / 254.0, longer = sides.longer * 72.0 / 254.0;
  if (mode.orientation == DMORIENT_LANDSCAPE) return {longer, shorter};
  return {shorter, longer};
}

std::string MediaName(const DevMode& mode) {
  if (mode.paperSize != DMPAPER_USER) {
    const KnownPaper* paper = FindPaper(mode.paperSize);
    // A4 is in kPapers, so the second lookup cannot return null; removing that row would break
    // this.
    return paper ? paper->media : FindPaper(DMPAPER_A4)->media;
  }
  PaperSides sides = PaperSize(mode).value_or(PaperSides{2100, 2970});
  std::string size = Millimetres(sides.shorter) + "x" + Millimetres(sides.longer) + "mm";
  // Sides 1000 and 1505 give "custom_100x150.5mm_100x150.5mm", the size serving as the name too.
  return "custom_" + size + "_" + size;
}

// Only exact table names match, so a custom name from MediaName does not come back as paper 0.
std::optional<int16_t> PaperOfMedia(const std::string& media) {
  for (const KnownPaper& p : kPapers)
    if (media == p.media) return p.code;
  return std::nullopt;
}

std::span<const KnownPaper> KnownPapers() { return kPapers; }
std::span<const KnownBin> KnownBins() { return kBins; }

}  // namespace platform
