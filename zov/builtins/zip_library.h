// The routines of the system's zip library, loaded on the first archive a script opens: most
// runs never make one, and mapping and binding the library would otherwise be part of every
// run's start-up.
#pragma once
#include <zip.h>

struct ZipLibrary {
  decltype(&zip_open) open;
  decltype(&zip_close) close;
  decltype(&zip_discard) discard;
  decltype(&zip_get_error) getError;
  decltype(&zip_error_init) errorInit;
  decltype(&zip_error_init_with_code) errorInitWithCode;
  decltype(&zip_error_set) errorSet;
  decltype(&zip_error_strerror) errorText;
  decltype(&zip_error_to_data) errorToData;
  decltype(&zip_error_fini) errorFini;
  decltype(&zip_stat_init) statInit;
  decltype(&zip_source_function) sourceFunction;
  decltype(&zip_source_free) sourceFree;
  decltype(&zip_file_add) fileAdd;
  decltype(&zip_set_file_compression) setFileCompression;
  decltype(&zip_unchange_all) unchangeAll;
  decltype(&zip_get_num_entries) entryCount;
  decltype(&zip_get_name) entryName;
  decltype(&zip_fopen_index) openEntry;
  decltype(&zip_fread) readEntry;
  decltype(&zip_fclose) closeEntry;
};

// The routines; null when the library or one of them cannot be loaded.
const ZipLibrary* LoadZipLibrary();
