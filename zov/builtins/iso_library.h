// The routines of the system's ISO 9660 image library (libisofs), loaded with the burning
// library on the first burner a script makes. The image it makes is the burning library's
// data source: the same C struct, which C++ sees as ::burn_source here and as
// burn::burn_source in libburn.h.
#pragma once
// libisofs.h uses the fixed-width integer types without including <cstdint> itself.
#include <cstdint>

#include <libisofs/libisofs.h>

struct IsoLibrary {
  decltype(&iso_init) initialize;
  decltype(&iso_set_msgs_severities) setMessageSeverities;
  decltype(&iso_set_local_charset) setLocalCharset;
  decltype(&iso_error_to_msg) errorText;
  decltype(&iso_image_new) imageNew;
  decltype(&iso_image_unref) imageUnref;
  decltype(&iso_image_get_root) root;
  decltype(&iso_tree_add_new_node) addNode;
  decltype(&iso_tree_add_new_dir) addDirectory;
  decltype(&iso_tree_add_dir_rec) addDirectoryContent;
  decltype(&iso_write_opts_new) optionsNew;
  decltype(&iso_write_opts_free) optionsFree;
  decltype(&iso_write_opts_set_joliet) setJoliet;
  decltype(&iso_write_opts_set_omit_version_numbers) omitVersionNumbers;
  decltype(&iso_image_create_burn_source) burnSource;
};

// The routines, the library initialised, its messages kept from the standard error and file
// names taken as UTF-8; null when the library or one of its routines cannot be loaded.
const IsoLibrary* LoadIsoLibrary();
