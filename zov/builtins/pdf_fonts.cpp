// The PDF writer's fonts folder and the links that fill the special folder's one.
#include "zov/builtins/pdf_fonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/gdi/font_config.h"
#include "platform/gdi/graphics_library.h"
#include "platform/paths/paths.h"
#include "platform/paths/specialfolders.h"
#include "platform/processes/environment.h"

namespace {

// The files the writer loads, with the face that stands for each.
struct LinkedFont {
  const char* file;
  const char* family;
  bool bold;
  bool italic;
};
constexpr LinkedFont kLinkedFonts[] = {
    {"Arial.ttf", "Arial", false, false},
    {"ArialBD.ttf", "Arial", true, false},
    {"Ariali.ttf", "Arial", false, true},
    {"Arialbi.ttf", "Arial", true, true},
    {"Cour.ttf", "Courier New", false, false},
    {"LUCON.ttf", "Lucida Console", false, false},
    {"Times.ttf", "Times New Roman", false, false},
    {"Timesbd.ttf", "Times New Roman", true, false},
    {"Timesi.ttf", "Times New Roman", false, true},
    {"ARIALN.ttf", "Arial Narrow", false, false},
    {"ARIALNB.ttf", "Arial Narrow", true, false},
    {"ARIALNI.ttf", "Arial Narrow", false, true},
};

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Links each missing file (or one whose target has gone) to the face the font mapper
// resolves for it. Another process making the same link at the same time is harmless.
void MakeMissingLinks(const std::string& folder) {
  for (const LinkedFont& font : kLinkedFonts) {
    std::string link = folder + "/" + font.file;
    if (Exists(link)) continue;
    platform::ResolvedFace face = platform::ResolveFace({font.family, font.bold, font.italic});
    if (!face.face) continue;
    cairo_font_face_destroy(face.face);
    if (face.file.empty()) continue;
    unlink(link.c_str());
    symlink(face.file.c_str(), link.c_str());
  }
}

}  // namespace

std::string PdfFontsFolder() {
  if (std::optional<std::string> windir = platform::GetEnvironmentVariable("windir")) return *windir + "\\Fonts";
  std::optional<std::string> windows = platform::SpecialFolderPath(platform::kCsidlWindows, true);
  if (!windows) return "";
  std::string fonts = *windows + "/Fonts";
  mkdir(fonts.c_str(), 0700);
  MakeMissingLinks(fonts);
  return platform::WindowsPath(fonts);
}

std::optional<std::string> PdfFontFile(const std::string& folder, const std::string& name) {
  std::optional<std::string> path = platform::MapPath(folder + "\\" + name);
  if (!path || !Exists(*path)) return std::nullopt;
  return path;
}
