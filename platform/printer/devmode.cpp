// Papers, their sizes and their IPP media names.
#include "platform/printer/devmode.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

struct Paper {
  int16_t code;
  int32_t shorter, longer;  // tenths of a millimetre
  const char* media;
};

constexpr Paper kPapers[] = {
    {DMPAPER_A3, 2970, 4200, "iso_a3_297x420mm"},
    {DMPAPER_A4, 2100, 2970, "iso_a4_210x297mm"},
    {DMPAPER_A5, 1480, 2100, "iso_a5_148x210mm"},
    {DMPAPER_ENV_DL, 1100, 2200, "iso_dl_110x220mm"},
};

const Paper* FindPaper(int16_t code) {
  auto at = std::find_if(std::begin(kPapers), std::end(kPapers), [code](const Paper& p) { return p.code == code; });
  return at == std::end(kPapers) ? nullptr : at;
}

// Tenths of a millimetre as millimetres: "254" or "254.5".
std::string Millimetres(int32_t tenths) {
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text += "." + std::to_string(tenths % 10);
  return text;
}

}  // namespace

std::optional<PaperSides> PaperSize(const DevMode& mode) {
  if (mode.paperSize == DMPAPER_USER) {
    if (mode.paperLength <= 0 || mode.paperWidth <= 0) return std::nullopt;
    return PaperSides{std::min<int32_t>(mode.paperLength, mode.paperWidth), std::max<int32_t>(mode.paperLength, mode.paperWidth)};
  }
  const Paper* paper = FindPaper(mode.paperSize);
  if (!paper) return std::nullopt;
  return PaperSides{paper->shorter, paper->longer};
}

PagePoints PageSizeInPoints(const DevMode& mode) {
  PaperSides sides = PaperSize(mode).value_or(PaperSides{2100, 2970});
  double shorter = sides.shorter * 72.0 / 254.0, longer = sides.longer * 72.0 / 254.0;
  if (mode.orientation == DMORIENT_LANDSCAPE) return {longer, shorter};
  return {shorter, longer};
}

std::string MediaName(const DevMode& mode) {
  if (mode.paperSize != DMPAPER_USER) {
    const Paper* paper = FindPaper(mode.paperSize);
    return paper ? paper->media : FindPaper(DMPAPER_A4)->media;
  }
  PaperSides sides = PaperSize(mode).value_or(PaperSides{2100, 2970});
  std::string size = Millimetres(sides.shorter) + "x" + Millimetres(sides.longer) + "mm";
  return "custom_" + size + "_" + size;
}

std::optional<int16_t> PaperOfMedia(const std::string& media) {
  for (const Paper& p : kPapers)
    if (media == p.media) return p.code;
  return std::nullopt;
}

}  // namespace platform
