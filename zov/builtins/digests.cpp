// md5 and sha256 give lowercase hexadecimal digests of a text; rc rounds an amount of money
// to whole cents, halves away from zero.
#include "zov/builtins/digests.h"

#include <cmath>
#include <cstring>

#include "zov/builtins/crypto_library.h"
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
  const char* text;
  CheckArgs1(operand, "md5", STRING_RV, &text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const CryptoLibrary* crypto = LoadCryptoLibrary();
  if (!crypto || !crypto->digest(text, strlen(text), digest, &length, crypto->md5(), nullptr))
    ExecError("%s line %d, md5 digest failed", operand->file, operand->line);
  return HexText(digest, length);
}

RV Sha256Node(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2)
    ExecError("%s line %d, sha256 requires a 2-tuple", operand->file, operand->line);
  RV data = TupleItem(v, 0)->held;
  RV key = TupleItem(v, 1)->held;
  if (data->type != STRING_RV)
    ExecError("%s line %d, Invalid type for sha256, %s as 1st operand", operand->file, operand->line,
              TypeName(data->type));
  if (key->type != BYTE_RV)
    ExecError("%s line %d, Invalid type for sha256, %s as 2nd operand", operand->file, operand->line,
              TypeName(key->type));
  const char* text = StringText(data);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const CryptoLibrary* crypto = LoadCryptoLibrary();
  if (!crypto || !crypto->hmac(crypto->sha256(), AsByte(key)->data, AsByte(key)->length,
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
