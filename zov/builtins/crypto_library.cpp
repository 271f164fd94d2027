// Loads the crypto library by the soname of the major version it was built against.
#include "zov/builtins/crypto_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

namespace {

#define TARVO_TEXT(x) #x
#define TARVO_SONAME(major) "libcrypto.so." TARVO_TEXT(major)
constexpr char kSoname[] = TARVO_SONAME(OPENSSL_VERSION_MAJOR);

template <typename Routine>
bool Bind(void* library, const char* name, Routine* routine) {
  *routine = reinterpret_cast<Routine>(dlsym(library, name));
  return *routine != nullptr;
}

const CryptoLibrary* Load() {
  static CryptoLibrary routines;
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  if (!Bind(library, "EVP_md5", &routines.md5) || !Bind(library, "EVP_sha256", &routines.sha256) ||
      !Bind(library, "EVP_Digest", &routines.digest) || !Bind(library, "HMAC", &routines.hmac))
    return nullptr;
  return &routines;
}

}  // namespace

const CryptoLibrary* LoadCryptoLibrary() {
  static const CryptoLibrary* loaded = Load();
  return loaded;
}
