// The interpreter's database set.
#include "zov/database/session.h"

#include <cstring>

Database& TarvoDatabase() {
  static Database database;
  return database;
}

void KeyTypeOf(RV string, char keyType[2]) {
  const char* text = StringText(string);
  const int32_t length = StringLength(string);
  for (int32_t i = 0; i < 2; ++i) keyType[i] = i < length && text[i] != 0 ? text[i] : ' ';
}
