// Loads poppler's GLib interface by the soname of the version it was built against
// (TARVO_POPPLER_GLIB_SONAME, set by the build from the development link); the GLib routines
// come from the libraries it brings with it.
#include "zov/builtins/poppler_library.h"

#include <dlfcn.h>

#include "zov/builtins/library_binding.h"

namespace {

const PopplerLibrary* Load() {
  static PopplerLibrary p;
  void* library = dlopen(TARVO_POPPLER_GLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const bool bound = Bind(library, "poppler_document_new_from_bytes", &p.documentFromBytes) &&
                     Bind(library, "poppler_document_get_n_pages", &p.pageCount) &&
                     Bind(library, "poppler_document_get_page", &p.page) &&
                     Bind(library, "poppler_page_get_size", &p.pageSize) &&
                     Bind(library, "poppler_page_get_text", &p.pageText) &&
                     Bind(library, "poppler_page_render", &p.render) && Bind(library, "g_bytes_new", &p.bytesNew) &&
                     Bind(library, "g_bytes_unref", &p.bytesUnref) &&
                     Bind(library, "g_object_unref", &p.objectUnref) &&
                     Bind(library, "g_error_free", &p.errorFree) && Bind(library, "g_free", &p.free);
  return bound ? &p : nullptr;
}

}  // namespace

const PopplerLibrary* LoadPopplerLibrary() {
  static const PopplerLibrary* loaded = Load();
  return loaded;
}
