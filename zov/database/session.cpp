// The interpreter's database set and the argument helpers the database builtins share.
#include "zov/database/session.h"

#include <algorithm>
#include <cstring>

#include "zov/core/execerror.h"
#include "zov/core/tree.h"

// Holds the one database set as a function-local static, made on the first call, and turns script
// strings into key types and whole keys for the builtins.
Database& TarvoDatabase() {
  static Database database;
  return database;
}

void RefuseOperand(const Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

KeyType KeyTypeOf(RV string) {
  const char* text = StringText(string);
  const int32_t length = StringLength(string);
  KeyType keyType = {{' ', ' ', 0}};
  // A short string keeps the blanks: "A" becomes "A" and one blank.
  for (int32_t i = 0; i < 2 && i < length && text[i] != 0; ++i) keyType.text[i] = text[i];
  return keyType;
}

void KeyFromString(RV text, uint8_t key[dbfiles::kKeySize + 1]) {
  // Clearing all 57 bytes leaves the last one NUL after a full copy.
  std::memset(key, 0, dbfiles::kKeySize + 1);
  std::memcpy(key, StringText(text), std::min<size_t>(static_cast<size_t>(StringLength(text)), dbfiles::kKeySize));
}
