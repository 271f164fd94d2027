// Opens the graphics libraries on first use and fills their routine tables. Each library is
// opened by the soname of the version the build was made against (TARVO_*_SONAME, set by
// the build from the development link).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/gdi/graphics_routines.h"
#include "platform/gdi/image_codec_routines.h"
#include "platform/gdi/x11_routines.h"

namespace platform {
namespace {

[[noreturn]] void CannotLoad(const char* reason) {
  std::fprintf(stderr, "cannot load a graphics library: %s\n", reason);
  std::exit(1);
}

void* Open(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) CannotLoad(dlerror());
  return library;
}

template <typename Routine>
void Bind(void* library, const char* name, Routine* routine) {
  *routine = reinterpret_cast<Routine>(dlsym(library, name));
  if (!*routine) CannotLoad(dlerror());
}

// Fills the table once and publishes it.
template <typename Routines, typename Fill>
const Routines& FillOnce(std::atomic<const Routines*>& loaded, Fill fill) {
  static Routines routines;
  static std::once_flag once;
  std::call_once(once, [&] {
    fill(routines);
    loaded.store(&routines, std::memory_order_release);
  });
  return routines;
}

#define TARVO_BIND(name) Bind(library, #name, &routines.name);

}  // namespace

template <>
const GraphicsRoutines& LibraryTable<GraphicsRoutines>::Load() {
  return FillOnce(loaded_, [](GraphicsRoutines& routines) {
    void* library = Open(TARVO_CAIRO_SONAME);
    TARVO_CAIRO_ROUTINES(TARVO_BIND)
    library = Open(TARVO_FONTCONFIG_SONAME);
    TARVO_FONTCONFIG_ROUTINES(TARVO_BIND)
    library = Open(TARVO_FREETYPE_SONAME);
    TARVO_FREETYPE_ROUTINES(TARVO_BIND)
  });
}

template <>
const X11Routines& LibraryTable<X11Routines>::Load() {
  return FillOnce(loaded_, [](X11Routines& routines) {
    void* library = Open(TARVO_X11_SONAME);
    TARVO_X11_ROUTINES(TARVO_BIND)
    library = Open(TARVO_XEXT_SONAME);
    TARVO_XEXT_ROUTINES(TARVO_BIND)
  });
}

template <>
const ImageCodecRoutines& LibraryTable<ImageCodecRoutines>::Load() {
  return FillOnce(loaded_, [](ImageCodecRoutines& routines) {
    void* library = Open(TARVO_PNG16_SONAME);
    TARVO_PNG_ROUTINES(TARVO_BIND)
    library = Open(TARVO_JPEG_SONAME);
    TARVO_JPEG_ROUTINES(TARVO_BIND)
    library = Open(TARVO_GIF_SONAME);
    TARVO_GIF_ROUTINES(TARVO_BIND)
    library = Open(TARVO_TIFF_SONAME);
    TARVO_TIFF_ROUTINES(TARVO_BIND)
  });
}

}  // namespace platform
