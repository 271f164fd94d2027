// Test helper: appends COUNT records of varied sizes with keys TAG000000.. to the database
// in FOLDER through the file layer and writes each record's address and size to OUTFILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: dbappend FOLDER COUNT TAG OUTFILE\n");
    return 2;
  }
  Database db;
  const std::string opened = OpenDatabase(db, argv[1]);
  if (!opened.empty()) {
    std::fprintf(stderr, "%s\n", opened.c_str());
    return 1;
  }
  std::memcpy(db.entity, "HJ01", 4);
  const int count = std::atoi(argv[2]);
  FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    const uint32_t size = 60 + static_cast<uint32_t>(i % 37) * 3;
    std::vector<uint8_t> record(size, 0);
    uint8_t key[dbfiles::kKeySize + 1];
    char text[64];
    std::snprintf(text, sizeof text, "%s%06d", argv[3], i);
    MakeKey(db, key, "09", text);
    std::memcpy(record.data() + 4, key, dbfiles::kKeySize);
    const uint32_t address = AppendRecord(db, record.data(), size, "09");
    std::fprintf(out, "%u %u\n", address, size);
  }
  std::fclose(out);
  CloseDatabase(db);
  return 0;
}
