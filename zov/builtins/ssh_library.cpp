// Loads the SSH library by the soname of its ABI, the one Debian's libssh2-1 package carries.
#include "zov/builtins/ssh_library.h"

#include <dlfcn.h>

#include "zov/builtins/library_binding.h"

namespace {

constexpr char kSoname[] = "libssh2.so.1";

const SshLibrary* Load() {
  static SshLibrary routines;
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
#define TARVO_SSH_BIND(name) Bind(library, #name, &routines.name) &&
  const bool bound = TARVO_SSH_ROUTINES(TARVO_SSH_BIND) true;
#undef TARVO_SSH_BIND
  if (!bound || routines.libssh2_init(0) != 0) return nullptr;
  return &routines;
}

}  // namespace

const SshLibrary* LoadSshLibrary() {
  static const SshLibrary* loaded = Load();
  return loaded;
}
