// Loads qpdf's library by the soname of the version it was built against
// (TARVO_QPDF_SONAME, set by the build from the development link).
#include "zov/builtins/qpdf_library.h"

#include <dlfcn.h>

#include "zov/builtins/library_binding.h"

namespace {

const QpdfLibrary* Load() {
  // Static, because callers keep the returned pointer after this function ends.
  static QpdfLibrary q;
  // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load instead of a
  // later call.
  void* library = dlopen(TARVO_QPDF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // The chain stops at the first routine that is not found; the result is then null, so a partly
  // filled table is not handed out.
  const bool bound = Bind(library, "qpdf_init", &q.init) && Bind(library, "qpdf_cleanup", &q.cleanup) &&
                     Bind(library, "qpdf_silence_errors", &q.silenceErrors) &&
                     Bind(library, "qpdf_read_memory", &q.readMemory) && Bind(library, "qpdf_has_error", &q.hasError) &&
                     Bind(library, "qpdf_get_error", &q.getError) && Bind(library, "qpdf_get_num_pages", &q.pageCount) &&
                     Bind(library, "qpdf_get_page_n", &q.page) &&
                     Bind(library, "qpdf_oh_get_page_content_data", &q.pageContent) &&
                     Bind(library, "qpdf_add_page", &q.addPage) && Bind(library, "qpdf_init_write", &q.initWrite) &&
                     Bind(library, "qpdf_write", &q.write);
  return bound ? &q : nullptr;
}

}  // namespace

const QpdfLibrary* LoadQpdfLibrary() {
  // Load runs once, even with several threads calling. A failure is kept too and not tried again.
  static const QpdfLibrary* loaded = Load();
  return loaded;
}
