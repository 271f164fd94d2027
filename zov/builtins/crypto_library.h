// The digest routines of the system's crypto library, loaded on the first digest a script
// asks for: most runs never make one, and mapping and binding that large library would
// otherwise be part of every run's start-up.
#pragma once
#include <openssl/evp.h>
#include <openssl/hmac.h>

struct CryptoLibrary {
  decltype(&EVP_md5) md5;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_Digest) digest;
  decltype(&HMAC) hmac;
};

// The routines; null when the library or one of them cannot be loaded.
const CryptoLibrary* LoadCryptoLibrary();
