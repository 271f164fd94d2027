// Loads the zip library by the soname of the version it was built against (TARVO_LIBZIP_SONAME,
// set by the build from the development link).
#include "zov/builtins/zip_library.h"

#include "zov/builtins/library_binding.h"

namespace {

// Fills one static table of function pointers from the shared library and gives out its address
// only when every name was bound. LoadZipLibrary runs this once and keeps the answer, so all
// callers share one table and a null result is final for the process.
const ZipLibrary* Load() {
  static ZipLibrary z;
  // RTLD_NOW resolves the library's own symbols here, so an unmet dependency gives a null handle
  // now instead of a failure at some later call.
  void* library = dlopen(TARVO_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // The chain stops at the first name that fails and leaves the later pointers null, so a partly
  // filled table must not be handed out.
  const bool bound =
      Bind(library, "zip_open", &z.open) && Bind(library, "zip_close", &z.close) &&
      Bind(library, "zip_discard", &z.discard) && Bind(library, "zip_get_error", &z.getError) &&
      Bind(library, "zip_error_init", &z.errorInit) &&
      Bind(library, "zip_error_init_with_code", &z.errorInitWithCode) &&
      Bind(library, "zip_error_set", &z.errorSet) && Bind(library, "zip_error_strerror", &z.errorText) &&
      Bind(library, "zip_error_to_data", &z.errorToData) && Bind(library, "zip_error_fini", &z.errorFini) &&
      Bind(library, "zip_stat_init", &z.statInit) && Bind(library, "zip_source_function", &z.sourceFunction) &&
      Bind(library, "zip_source_free", &z.sourceFree) && Bind(library, "zip_file_add", &z.fileAdd) &&
      Bind(library, "zip_set_file_compression", &z.setFileCompression) &&
      Bind(library, "zip_unchange_all", &z.unchangeAll) && Bind(library, "zip_get_num_entries", &z.entryCount) &&
      Bind(library, "zip_get_name", &z.entryName) && Bind(library, "zip_fopen_index", &z.openEntry) &&
      Bind(library, "zip_fread", &z.readEntry) && Bind(library, "zip_fclose", &z.closeEntry);
  return bound ? &z : nullptr;
}

}  // namespace

const ZipLibrary* LoadZipLibrary() {
  static const ZipLibrary* loaded = Load();
  return loaded;
}
