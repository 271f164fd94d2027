// Opening, closing and creating a database file set.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/journal.h"
#include "common/dbfiles/nodecache.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"

using namespace platform::bytes;

using dbfiles::Variant;

namespace {

// A name that begins at the root stands for itself; any other lies in the folder.
int OpenShared(const std::string& folder, const char* name) {
  const std::string path = name[0] == '/' ? name : folder + "/" + name;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) platform::SetLastFileError(errno);
  return fd;
}

int CreateNew(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  // O_EXCL makes the open fail when the file exists, so creating a set cannot overwrite one
  // already there.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) platform::SetLastFileError(errno);
  return fd;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped and repeats
// an interrupted call. A write that takes nothing without an error is recorded as a full disk.
bool WriteWhole(int fd, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      platform::SetLastFileError(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void CloseHandle(int& fd) {
  if (fd >= 0) close(fd);
  // The value -1 means not open: it makes a second close do nothing, and the record functions test
  // for it.
  fd = -1;
}

}  // namespace

// Answers an empty string on success, else the message to show. After a failure the files that did
// open stay in db until the next CloseDatabase, which this function also calls first.
std::string OpenDatabase(Database& db, const std::string& folder, const std::string& indexName) {
  CloseDatabase(db);
  db.variant = Variant::Acc;
  db.data = OpenShared(folder, "data.acc");
  if (db.data < 0) {
    db.variant = Variant::A34;
    db.data = OpenShared(folder, "data.a34");
  }
  const bool a34 = db.variant == Variant::A34;
  // A given name replaces only the index file; the variant still follows from which data file was
  // found.
  const std::string index = !indexName.empty() ? indexName : a34 ? "btree.a34" : "btree.acc";
  db.lock = OpenShared(folder, a34 ? "lock.a34" : "lock.acc");
  db.btree = OpenShared(folder, index.c_str());
  if (db.data < 0) return "data.a34 file not found";
  if (db.lock < 0) return a34 ? "lock.a34 file not found" : "lock.acc file not found";
  if (db.btree < 0) return index + " file not found";
  // This look is taken without the lock and may catch another writer in mid-change. LockDatabase
  // waits for that writer and reads the header again, so only a change truly left open is rolled
  // back.
  if (dbfiles::ChangeLeftOpen(db)) {
    LockDatabase(db);
    UnlockDatabase(db);
  }
  return "";
}

// Changed nodes still in the cache are dropped, so a caller that wants them kept calls
// FlushNodeCache first.
void CloseDatabase(Database& db) {
  // Nodes of these files mean nothing for the next set opened.
  dbfiles::DiscardNodeCache(db);
  CloseHandle(db.data);
  CloseHandle(db.btree);
  CloseHandle(db.lock);
}

bool CreateDatabase(const std::string& folder, Variant variant) {
  const bool a34 = variant == Variant::A34;
  const int data = CreateNew(folder, a34 ? "data.a34" : "data.acc");
  if (data < 0) return false;
  uint8_t admin[dbfiles::kAdminSize] = {};
  // The end pointer starts where the first append will go, in the set's own units: 1024 or 256,
  // both byte 1024 of the file.
  PutU32(admin + 4, dbfiles::FirstRecordAddress(variant));
  dbfiles::SealRecord(admin, dbfiles::kAdminSize);
  bool ok = WriteWhole(data, admin, sizeof admin);
  close(data);

  // Node 0 is the header: root at 8192, next free node at 16384; the root starts empty.
  const int btree = ok ? CreateNew(folder, a34 ? "btree.a34" : "btree.acc") : -1;
  if (btree >= 0) {
    std::vector<uint8_t> nodes(2 * dbfiles::kNodeSize);
    PutU32(nodes.data(), dbfiles::kNodeSize);
    PutU32(nodes.data() + 4, 2 * dbfiles::kNodeSize);
    ok = WriteWhole(btree, nodes.data(), nodes.size());
    close(btree);
  } else {
    ok = false;
  }

  const int lock = ok ? CreateNew(folder, a34 ? "lock.a34" : "lock.acc") : -1;
  if (lock >= 0) {
    // Only the lock range is written. The journal header beyond it reads as zeros, whose checksum
    // does not match, so a new set has no open change.
    const uint8_t zeros[8] = {};
    ok = WriteWhole(lock, zeros, sizeof zeros);
    close(lock);
  } else {
    ok = false;
  }
  return ok;
}
