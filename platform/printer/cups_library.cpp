// Opens CUPS's client library by the soname of the version the build was made against
// (TARVO_CUPS_SONAME, set by the build from the development link).
#include "platform/printer/cups_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

template <typename Routine>
bool Bind(void* library, const char* name, Routine* routine) {
  *routine = reinterpret_cast<Routine>(dlsym(library, name));
  return *routine != nullptr;
}

const CupsRoutines* Load() {
  static CupsRoutines routines;
  void* library = dlopen(TARVO_CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
#define TARVO_CUPS_BIND(name) if (!Bind(library, #name, &routines.name)) return nullptr;
  TARVO_CUPS_ROUTINES(TARVO_CUPS_BIND)
#undef TARVO_CUPS_BIND
  return &routines;
}

}  // namespace

const CupsRoutines* Cups() {
  static const CupsRoutines* loaded = Load();
  return loaded;
}

}  // namespace platform
