// Loads the crypto library by the soname of the major version it was built against.
#include "zov/builtins/crypto_library.h"

#include <openssl/opensslv.h>

#include "zov/builtins/library_binding.h"

namespace {

#define TARVO_TEXT(x) #x
#define TARVO_SONAME(major) "libcrypto.so." TARVO_TEXT(major)
constexpr char kSoname[] = TARVO_SONAME(OPENSSL_VERSION_MAJOR);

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
