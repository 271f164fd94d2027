// Test helper: another program rewriting records of the served company through the file
// layer while the server writes them too. Round after round, each record keyed
// ZR000..ZR(COUNT-1) (entity HJ01, key type ZR) is found by its key and rewritten with the
// text "P<round>" after its key, 300 bytes long in even rounds and 80 in odd ones. It runs
// at least ROUNDS rounds and goes on until the file STOP exists, then prints the number of
// its last round.
//   dbrewrite FOLDER COUNT ROUNDS STOP
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: dbrewrite FOLDER COUNT ROUNDS STOP\n");
    return 2;
  }
  Database db;
  if (!OpenDatabase(db, argv[1]).empty()) return 1;
  std::memcpy(db.entity, "HJ01", 4);
  const int count = std::atoi(argv[2]);
  const int rounds = std::atoi(argv[3]);
  int round = 0;
  for (;; ++round) {
    for (int k = 0; k < count; ++k) {
      char text[16];
      std::snprintf(text, sizeof text, "%03d", k);
      uint8_t key[dbfiles::kKeySize + 1];
      MakeKey(db, key, "ZR", text);
      const uint32_t address = FirstEqual(db, key);
      if (address == 0) return 1;
      const uint32_t size = round % 2 == 0 ? 300 : 80;
      std::vector<uint8_t> record(size, 0);
      std::memcpy(record.data() + dbfiles::kKeyOffset, key, dbfiles::kKeySize);
      const std::string tag = "P" + std::to_string(round);
      std::memcpy(record.data() + 60, tag.c_str(), tag.size() + 1);
      RewriteRecord(db, record.data(), size, "ZR", address);
    }
    if (round + 1 >= rounds && std::filesystem::exists(argv[4])) break;
  }
  CloseDatabase(db);
  std::printf("%d\n", round);
  return 0;
}
