// The record-lock table SystemStatus in named shared memory, and the report's record locks.
#include "reports/runtime/recordlocks.h"

#include <fcntl.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "common/dbfiles/database.h"
#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/desktop/process_presence.h"
#include "platform/desktop/shared_memory.h"
#include "platform/processes/thisprocess.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/globalframe.h"

namespace {

constexpr char kTableName[] = "tarvo_status";
constexpr uint32_t kTableSize = 2000;
constexpr uint32_t kEntries = 100;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kEntryIdOffset = 8;
constexpr uint32_t kSlots = 100;
// The 100 entries take 100 * 16 = 1600 bytes and the 100 slots 4 bytes each, which fills
// kTableSize exactly. Each process mapping the table relies on the same layout.
constexpr uint32_t kSlotsOffset = kEntries * kEntrySize;

std::unique_ptr<platform::SharedMemory>& Table() {
  static std::unique_ptr<platform::SharedMemory> table;
  return table;
}

// A word of the table, read and written whole: other processes use it at the same time.
std::atomic_ref<uint32_t> Word(uint32_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(Table()->data() + offset));
}

std::atomic_ref<uint32_t> Slot(uint32_t n) { return Word(kSlotsOffset + 4 * n); }
std::atomic_ref<uint32_t> EntryId(uint32_t n) { return Word(n * kEntrySize + kEntryIdOffset); }

void RequireTable() {
  if (Table() == nullptr) FatalError("lockrec SystemStatus not set up");
}

// Whether a slot other than `taken` holds the address; with `below`, only slots before it.
bool HeldElsewhere(uint32_t address, uint32_t taken, bool below) {
  // With `below`, taken = 3 checks slots 0 to 2. Passing kSlots as `taken` excludes no slot.
  for (uint32_t n = 0; n < (below ? taken : kSlots); ++n) {
    if (n != taken && Slot(n).load() == address) return true;
  }
  return false;
}

void Enter(uint8_t* entry, uint32_t id) {
  const GlobalFrame& frame = Globals();
  if (frame.parameters[0] == ' ') {
    std::memcpy(entry, "tarvo   ", 8);
  } else {
    std::memcpy(entry, frame.parameters, 4);
    std::memset(entry + 4, ' ', 4);
  }
  std::memcpy(entry + 12, frame.parameters + 4, 4);
  // The entry's number comes back from its distance to the table start: byte 48 is entry 3, whose
  // id lies at byte 56.
  EntryId(static_cast<uint32_t>(entry - Table()->data()) / kEntrySize).store(id);
}

}  // namespace

void CreateStatusBlock() {
  Globals().lockTableMode = 'Y';
  // Our own entry counts as alive for the others only while we are present.
  platform::AnnounceProcess();
  bool existed = false;
  std::unique_ptr<platform::SharedMemory> table = platform::SharedMemory::Create(kTableName, kTableSize, &existed);
  if (table == nullptr) FatalError("CreatFileMapping failed %s", LastErrorName());
  // EntryId reads through Table(), so the mapping must be in place before the loops below.
  Table() = std::move(table);
  const uint32_t self = platform::ProcessId();
  for (uint32_t n = 0; n < kEntries; ++n) {
    const uint32_t id = EntryId(n).load();
    if (id != 0 && id != self && !platform::IsProcessAlive(id)) EntryId(n).store(0);
  }
  // A second pass, so that entries just freed can be taken. With none free the process stays
  // unentered, yet LockRec still works, since it looks at slots alone.
  for (uint32_t n = 0; n < kEntries; ++n) {
    const uint32_t id = EntryId(n).load();
    if (id == 0 || id == self) return Enter(Table()->data() + n * kEntrySize, self);
  }
}

int32_t LockRec(uint32_t address) {
  RequireTable();
  for (;;) {
    // The caller's own slots count too: locking an address twice gives 0 the second time.
    if (HeldElsewhere(address, kSlots, false)) return 0;
    uint32_t n = 0;
    while (n < kSlots && Slot(n).load() != 0) ++n;
    if (n == kSlots) FatalError("Too many lockrecs");
    uint32_t expected = 0;
    // After a lost exchange the search starts over, because the other process may have stored this
    // very address.
    if (!Slot(n).compare_exchange_strong(expected, address)) continue;  // taken meanwhile
    // Two processes may take slots for one address at once: the lower slot wins.
    if (!HeldElsewhere(address, n, true)) return 1;
    Slot(n).store(0);
    return 0;
  }
}

int32_t UnlockRec(uint32_t address) {
  RequireTable();
  for (uint32_t n = 0; n < kSlots; ++n) {
    uint32_t expected = address;
    // Address 0 is refused because it marks a free slot. Slots record no owner, so unlock only an
    // address this process locked.
    if (address != 0 && Slot(n).compare_exchange_strong(expected, 0)) return 1;
  }
  return 0;
}

namespace {

bool LockTableMode() { return Globals().lockTableMode == 'Y'; }

bool SetRecordRange(uint32_t address, int32_t size, short type) {
  const Database& db = ReportDatabase();
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(dbfiles::AddressToOffset(db.variant, address));
  region.l_len = size;
  // A length of 0 would reach to the end of the file, hence the size test. The lock belongs to the
  // open file description, so repeating it through the same descriptor succeeds, unlike in the
  // table.
  return size > 0 && fcntl(db.data, F_OFD_SETLK, &region) == 0;
}

}  // namespace

int32_t RtLockRecord(uint32_t address, int32_t size) {
  if (LockTableMode()) return LockRec(address);
  return SetRecordRange(address, size, F_WRLCK) ? 1 : 0;
}

// Pass the address and size used for locking, in the same mode; otherwise part or all of the lock
// remains.
void RtUnlockRecord(uint32_t address, int32_t size) {
  if (LockTableMode()) {
    UnlockRec(address);
  } else {
    SetRecordRange(address, size, F_UNLCK);
  }
}
