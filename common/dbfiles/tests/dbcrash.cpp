// Test helper: runs one change of the database in FOLDER and, when CRASH_AT is not 0, dies
// by SIGKILL at its CRASH_AT-th write to any file, having written only the first half of
// that write when TORN is 1. With CRASH_AT 0 it runs the change whole and prints how many
// writes it made. The database holds records keyed "K001".. (entity HJ01, key type 09).
//   dbcrash FOLDER append|grow|rename|shrink|delete CRASH_AT TORN
// Built with the linker wrapping pwrite, so every write of the file layer passes here.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"

extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);

namespace {

bool armed = false;
long writes = 0;
long crash_at = 0;
bool torn = false;

std::vector<uint8_t> Record(Database& db, const char* text, uint32_t size) {
  std::vector<uint8_t> record(size, 'r');
  uint8_t key[dbfiles::kKeySize + 1];
  MakeKey(db, key, "09", text);
  std::memcpy(record.data() + dbfiles::kKeyOffset, key, dbfiles::kKeySize);
  return record;
}


}  // namespace

extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (armed && ++writes == crash_at) {
    if (torn) __real_pwrite(fd, buffer, count / 2, offset);
    raise(SIGKILL);
  }
  return __real_pwrite(fd, buffer, count, offset);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: dbcrash FOLDER append|grow|rename|shrink|delete CRASH_AT TORN\n");
    return 2;
  }
  Database db;
  if (!OpenDatabase(db, argv[1]).empty()) return 1;
  std::memcpy(db.entity, "HJ01", 4);
  const std::string operation = argv[2];
  crash_at = std::atol(argv[3]);
  torn = std::atoi(argv[4]) != 0;
  uint8_t key[dbfiles::kKeySize + 1];
  MakeKey(db, key, "09", "K050");
  const uint32_t k050 = FirstEqual(db, key);
  armed = true;
  if (operation == "append") {
    std::vector<uint8_t> record = Record(db, "K999", 100);
    AppendRecord(db, record.data(), 100, "09");
  } else if (operation == "grow") {
    std::vector<uint8_t> record = Record(db, "K050", 300);
    RewriteRecord(db, record.data(), 300, "09", k050);
  } else if (operation == "rename") {
    std::vector<uint8_t> record = Record(db, "K500", 60);
    RewriteRecord(db, record.data(), 60, "09", k050);
  } else if (operation == "shrink") {
    std::vector<uint8_t> record = Record(db, "K050", 60);
    RewriteRecord(db, record.data(), 60, "09", k050);
  } else if (operation == "delete") {
    DeleteAtAddress(db, k050);
  } else {
    return 2;
  }
  armed = false;
  std::printf("%ld\n", writes);
  CloseDatabase(db);
  return 0;
}
