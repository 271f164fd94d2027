// The pinned font configuration: which installed face stands for each face name the
// suite's programs ask for, independent of the machine's own fontconfig set-up.
#pragma once
#include <cairo.h>

#include <string>
#include <vector>

namespace platform {

struct FaceRequest {
  std::string family;  // as the program named it, suffixes already removed
  bool bold = false;
  bool italic = false;
};

struct ResolvedFace {
  cairo_font_face_t* face = nullptr;  // one reference for the caller; null when nothing matched
  std::string family;                 // family of the file that was found
  std::string file;                   // path of that file
};

// Resolves through a cache keyed by the request, so each distinct face is matched once. The
// symbol face (symbol_face.h) has no file.
ResolvedFace ResolveFace(const FaceRequest& request);

// The face names the configuration serves with a face of their own, in alphabetical order.
std::vector<std::string> PinnedFaceNames();

}  // namespace platform
