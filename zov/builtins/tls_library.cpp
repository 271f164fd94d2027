// Loads the TLS library by the soname of the major version it was built against.
#include "zov/builtins/tls_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include "zov/builtins/library_binding.h"

namespace {

#define TARVO_TEXT(x) #x
#define TARVO_SONAME(major) "libssl.so." TARVO_TEXT(major)
constexpr char kSoname[] = TARVO_SONAME(OPENSSL_VERSION_MAJOR);

const TlsLibrary* Load() {
  static TlsLibrary routines;
  // The crypto routines (BIO, X509, ERR) are found through the library's own dependency.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
#define TARVO_TLS_BIND(name) Bind(library, #name, &routines.name) &&
  const bool bound = TARVO_TLS_ROUTINES(TARVO_TLS_BIND) true;
#undef TARVO_TLS_BIND
  return bound ? &routines : nullptr;
}

}  // namespace

const TlsLibrary* LoadTlsLibrary() {
  static const TlsLibrary* loaded = Load();
  return loaded;
}
