// md5 and sha256 give lowercase hexadecimal digests of a text; rc rounds an amount of money
// to whole cents, halves away from zero.
#include "zov/builtins/digests.h"

#include <cmath>
#include <cstring>

#include "zov/builtins/crypto_library.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

RV HexText(const unsigned char* digest, unsigned int length) {
  char text[2 * EVP_MAX_MD_SIZE + 1];
  for (unsigned int i = 0; i < length; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
  text[2 * length] = 0;
  return MakeString(text);
}

}  // namespace

RV Md5Node(Operand* operand, Operand*) {
  const char* text = Argument<STRING_RV>(operand, "md5").data();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const CryptoLibrary* crypto = LoadCryptoLibrary();
  if (!crypto || !crypto->digest(text, strlen(text), digest, &length, crypto->md5(), nullptr))
    ExecError("%s line %d, md5 digest failed", operand->file, operand->line);
  return HexText(digest, length);
}

RV Sha256Node(Operand* operand, Operand*) {
  auto [arguments, data, key] = Arguments<STRING_RV, BYTE_RV>(operand, "sha256");
  const char* text = data.data();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const CryptoLibrary* crypto = LoadCryptoLibrary();
  if (!crypto || !crypto->hmac(crypto->sha256(), key->data, key->length,
                               reinterpret_cast<const unsigned char*>(text), strlen(text), digest, &length))
    ExecError("%s line %d, sha256 digest failed", operand->file, operand->line);
  return HexText(digest, length);
}

RV RcNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != NUM_RV) ExecError("%s line %d, rc requires num", operand->file, operand->line);
  double amount = NumericOf(v);
  double cents = std::fabs(amount) * 100 + 0.5;
  // Beyond 64-bit cents (and for NaN) a double holds no fraction of a cent to round away.
  if (!(cents < 9.2e18)) return MakeNumeric(amount);
  double rounded = static_cast<double>(static_cast<int64_t>(cents)) / 100;
  return MakeNumeric(std::copysign(rounded, amount));
}
