// Loads the ISO 9660 image library by the soname of the version it was built against
// (TARVO_LIBISOFS_SONAME, set by the build from the development link).
#include "zov/builtins/iso_library.h"

#include "zov/builtins/library_binding.h"

namespace {

const IsoLibrary* Load() {
  static IsoLibrary i;
  void* library = dlopen(TARVO_LIBISOFS_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const bool bound =
      Bind(library, "iso_init", &i.initialize) && Bind(library, "iso_set_msgs_severities", &i.setMessageSeverities) &&
      Bind(library, "iso_set_local_charset", &i.setLocalCharset) && Bind(library, "iso_error_to_msg", &i.errorText) &&
      Bind(library, "iso_image_new", &i.imageNew) && Bind(library, "iso_image_unref", &i.imageUnref) &&
      Bind(library, "iso_image_get_root", &i.root) && Bind(library, "iso_tree_add_new_node", &i.addNode) &&
      Bind(library, "iso_tree_add_new_dir", &i.addDirectory) &&
      Bind(library, "iso_tree_add_dir_rec", &i.addDirectoryContent) &&
      Bind(library, "iso_write_opts_new", &i.optionsNew) && Bind(library, "iso_write_opts_free", &i.optionsFree) &&
      Bind(library, "iso_write_opts_set_joliet", &i.setJoliet) &&
      Bind(library, "iso_write_opts_set_omit_version_numbers", &i.omitVersionNumbers) &&
      Bind(library, "iso_image_create_burn_source", &i.burnSource);
  if (!bound || i.initialize() < 0) return nullptr;
  i.setMessageSeverities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("libisofs: "));
  // Names on disk are UTF-8 whatever the locale says.
  i.setLocalCharset(const_cast<char*>("UTF-8"), 0);
  return &i;
}

}  // namespace

const IsoLibrary* LoadIsoLibrary() {
  static const IsoLibrary* loaded = Load();
  return loaded;
}
