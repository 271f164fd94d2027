// The project's own fontconfig configuration, built in memory once, and a hash of the faces
// resolved through it. The configuration only reads the system's font folders; the aliases
// below decide which metric-compatible face stands for each face name the programs use.
#include "platform/gdi/font_config.h"

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/symbol_face.h"

namespace platform {
namespace {

// Each face name the programs use and the metric-compatible face installed for it.
struct PinnedFace {
  const char* name;
  const char* installed;
};
// The names go into the XML as they stand, so an entry must not contain characters such as & or <.
// PinnedFaceNames answers them in this order.
constexpr PinnedFace kPinnedFaces[] = {
    {"Arial", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Courier New", "Liberation Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Times New Roman", "Liberation Serif"},
};

std::string Configuration() {
  std::string text = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
)";
  // Each alias puts the installed family ahead of the requested one. The same binding gives it the
  // strength of the name it stands for, so it isn't treated as a weak fallback.
  for (const PinnedFace& face : kPinnedFaces) {
    text += std::string("  <alias binding=\"same\"><family>") + face.name + "</family><prefer><family>" + face.installed +
            "</family></prefer></alias>\n";
  }
  // Adds a last family to every pattern, so a name outside the table still has a sans serif face
  // to fall back on.
  return text + R"(  <match target="pattern">
    <edit name="family" mode="append_last"><string>Liberation Sans</string></edit>
  </match>
</fontconfig>
)";
}

struct FaceCache {
  // Guards both the configuration and the map; ResolveFace holds it for the whole lookup.
  std::mutex mutex;
  // Null until the first successful load, so a failed load is tried again on the next request.
  FcConfig* config = nullptr;
  std::unordered_map<std::string, ResolvedFace> faces;
};

FaceCache& Cache() {
  static FaceCache cache;
  return cache;
}

FcConfig* LoadConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  // The temporary string lives until the whole condition has been evaluated, which covers the
  // parse. The font set can only be built once the folders are known.
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(Configuration().c_str()), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// Names that differ only in case share an entry: bold upright "Arial" and "ARIAL" both give
// "arial|br".
std::string CacheKey(const FaceRequest& request) {
  std::string key;
  for (char c : request.family) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  key += request.bold ? "|b" : "|n";
  key += request.italic ? "i" : "r";
  return key;
}

ResolvedFace Match(FcConfig* config, const FaceRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The aliases must be applied before the defaults are filled in, and FcFontMatch expects both
  // steps to be done.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  ResolvedFace resolved;
  if (!found) return resolved;
  // The strings read here belong to the found pattern, so they are taken before it is destroyed.
  FcChar8* family = nullptr;
  if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch) {
    resolved.family = reinterpret_cast<const char*>(family);
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) resolved.file = reinterpret_cast<const char*>(file);
  resolved.face = cairo_ft_font_face_create_for_pattern(found);
  FcPatternDestroy(found);
  // cairo reports failure through the face's status and not by a null pointer. It is turned into
  // null here, which ResolveFace tests.
  if (cairo_font_face_status(resolved.face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(resolved.face);
    resolved.face = nullptr;
  }
  return resolved;
}

}  // namespace

ResolvedFace ResolveFace(const FaceRequest& request) {
  // The symbol face needs neither the configuration nor the lock.
  if (IsSymbolFace(request.family)) return {SymbolFace(), kSymbolFaceName, ""};
  FaceCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.config) cache.config = LoadConfiguration();
  if (!cache.config) {
    SetLastError(kErrorFileNotFound);
    return {};
  }
  std::string key = CacheKey(request);
  auto it = cache.faces.find(key);
  if (it == cache.faces.end()) {
    ResolvedFace resolved = Match(cache.config, request);
    // A failure isn't stored, so the same request is matched again next time.
    if (!resolved.face) {
      SetLastError(kErrorFileNotFound);
      return {};
    }
    it = cache.faces.emplace(std::move(key), std::move(resolved)).first;
  }
  ResolvedFace copy = it->second;
  // The map keeps its own reference and the caller gets another, to be released with
  // cairo_font_face_destroy.
  cairo_font_face_reference(copy.face);
  return copy;
}

std::vector<std::string> PinnedFaceNames() {
  std::vector<std::string> names;
  for (const PinnedFace& face : kPinnedFaces) names.push_back(face.name);
  return names;
}

}  // namespace platform
