// The window table is the file "windows" of the desktop folder: a 16-byte header ("TWT1",
// next handle, next order, active window) and 384-byte slots, little-endian; a slot with
// handle 0 is free.
#include "platform/window/window_table.h"

#include "platform/base/lasterror.h"
#include "platform/base/bytes.h"
#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"

#include <algorithm>
#include <map>
#include <set>

namespace platform::window_table {

namespace {

// Keeps one shared list of windows for the processes of a desktop, so that a window can be found
// by handle from outside its own process. Except for Find, which searches the result of All, the
// public calls open the LockedFile, load the whole table afresh and write back just the slots or
// header they change; nothing is cached between calls. Slots of dead processes may linger, so
// readers check liveness and Add reuses such slots.
constexpr size_t kHeaderSize = 16;
// The fields of a slot take 44 bytes of numbers + 64 + 256 = 364 bytes; the other 20 stay zero.
// Encode and Decode must agree on every offset.
constexpr size_t kSlotSize = 384;
constexpr size_t kClassSize = 64;
constexpr size_t kTitleSize = 256;
constexpr HWND kFirstHandle = 0x00010010;
constexpr char kMagic[4] = {'T', 'W', 'T', '1'};

struct Table {
  HWND nextHandle = kFirstHandle;
  uint32_t nextOrder = 1;
  HWND active = 0;
  std::vector<WindowEntry> slots;  // handle 0: free
};

void Encode(const WindowEntry& e, uint8_t* p) {
  using namespace bytes;
  PutU32(p + 0, e.handle);
  PutU32(p + 4, e.pid);
  PutU32(p + 8, e.thread);
  PutU32(p + 12, e.parent);
  PutU32(p + 16, e.style);
  PutU32(p + 20, e.exStyle);
  // Negative coordinates survive the unsigned form: -8 is stored as 0xFFFFFFF8 and Decode casts it
  // back to -8.
  PutU32(p + 24, static_cast<uint32_t>(e.rect.left));
  PutU32(p + 28, static_cast<uint32_t>(e.rect.top));
  PutU32(p + 32, static_cast<uint32_t>(e.rect.right));
  PutU32(p + 36, static_cast<uint32_t>(e.rect.bottom));
  PutU32(p + 40, e.order);
  PutText(p + 44, kClassSize, e.className);
  PutText(p + 44 + kClassSize, kTitleSize, e.title);
}

WindowEntry Decode(const uint8_t* p) {
  using namespace bytes;
  WindowEntry e;
  e.handle = GetU32(p + 0);
  e.pid = GetU32(p + 4);
  e.thread = GetU32(p + 8);
  e.parent = GetU32(p + 12);
  e.style = GetU32(p + 16);
  e.exStyle = GetU32(p + 20);
  e.rect = Rect{static_cast<int32_t>(GetU32(p + 24)), static_cast<int32_t>(GetU32(p + 28)),
                static_cast<int32_t>(GetU32(p + 32)), static_cast<int32_t>(GetU32(p + 36))};
  e.order = GetU32(p + 40);
  e.className = GetText(p + 44, kClassSize);
  e.title = GetText(p + 44 + kClassSize, kTitleSize);
  return e;
}

Table Load(const LockedFile& file) {
  Table table;
  std::string all = file.Read(0, static_cast<size_t>(file.Size()));
  // A file that is too short or has another magic counts as an empty table with the starting
  // counters.
  if (all.size() < kHeaderSize || all.compare(0, 4, kMagic, 4) != 0) return table;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(all.data());
  table.nextHandle = bytes::GetU32(p + 4);
  table.nextOrder = bytes::GetU32(p + 8);
  table.active = bytes::GetU32(p + 12);
  // An incomplete slot at the end is ignored. Free slots are kept too, because a position in the
  // vector is the slot's index in the file.
  for (size_t at = kHeaderSize; at + kSlotSize <= all.size(); at += kSlotSize) table.slots.push_back(Decode(p + at));
  return table;
}

bool StoreHeader(LockedFile& file, const Table& table) {
  uint8_t header[kHeaderSize] = {};
  std::copy(kMagic, kMagic + 4, header);
  bytes::PutU32(header + 4, table.nextHandle);
  bytes::PutU32(header + 8, table.nextOrder);
  bytes::PutU32(header + 12, table.active);
  return file.Write(0, header, kHeaderSize);
}

bool StoreSlot(LockedFile& file, size_t index, const WindowEntry& entry) {
  uint8_t slot[kSlotSize] = {};
  Encode(entry, slot);
  // Index 3 lands at 16 + 3 * 384 = 1168.
  return file.Write(static_cast<int64_t>(kHeaderSize + index * kSlotSize), slot, kSlotSize);
}

// Asks about each process once per table pass.
class Liveness {
 public:
  bool Alive(uint32_t pid) {
    auto found = known_.find(pid);
    if (found != known_.end()) return found->second;
    return known_[pid] = IsProcessAlive(pid);
  }

 private:
  std::map<uint32_t, bool> known_;
};

// Values that have a meaning of their own can't name a window.
bool Usable(HWND h) { return h != 0 && h != kHwndBroadcast && h != kThreadMessagesOnly; }

}  // namespace

// Fills in the handle and order of the caller's entry, which later Update calls need, and returns
// 0 when the file can't be opened or written.
HWND Add(WindowEntry& entry) {
  LockedFile file("windows");
  if (!file.ok()) return 0;
  Table table = Load(file);
  Liveness liveness;
  std::set<HWND> inUse;
  // Stays at the slot count when no slot is free, so the new entry is appended.
  size_t free = table.slots.size();
  for (size_t i = 0; i < table.slots.size(); ++i) {
    const WindowEntry& slot = table.slots[i];
    bool live = slot.handle != 0 && liveness.Alive(slot.pid);
    if (live) {
      inUse.insert(slot.handle);
    } else if (free == table.slots.size()) {
      free = i;
    }
  }
  HWND handle = table.nextHandle;
  while (!Usable(handle) || inUse.count(handle)) handle += 4;
  entry.handle = handle;
  entry.order = table.nextOrder++;
  table.nextHandle = handle + 4;
  if (!StoreSlot(file, free, entry) || !StoreHeader(file, table)) return 0;
  return handle;
}

void Update(const WindowEntry& entry) {
  LockedFile file("windows");
  if (!file.ok()) return;
  Table table = Load(file);
  for (size_t i = 0; i < table.slots.size(); ++i) {
    // The pid is compared as well, since a leftover slot of a dead process may hold the same
    // handle.
    if (table.slots[i].handle == entry.handle && table.slots[i].pid == entry.pid) {
      StoreSlot(file, i, entry);
      return;
    }
  }
}

void Remove(HWND handle) {
  LockedFile file("windows");
  if (!file.ok()) return;
  Table table = Load(file);
  for (size_t i = 0; i < table.slots.size(); ++i) {
    if (table.slots[i].handle == handle) StoreSlot(file, i, WindowEntry{});
  }
  // Otherwise the header would go on naming a window that is gone.
  if (table.active == handle) {
    table.active = 0;
    StoreHeader(file, table);
  }
}

std::optional<WindowEntry> Find(HWND handle) {
  for (const WindowEntry& entry : All()) {
    if (entry.handle == handle) return entry;
  }
  return std::nullopt;
}

std::vector<WindowEntry> All() {
  LockedFile file("windows");
  if (!file.ok()) return {};
  Table table = Load(file);
  Liveness liveness;
  std::vector<WindowEntry> live;
  for (const WindowEntry& slot : table.slots) {
    if (slot.handle != 0 && liveness.Alive(slot.pid)) live.push_back(slot);
  }
  // Slots are reused, so their position says nothing about age; the order number does.
  std::sort(live.begin(), live.end(), [](const WindowEntry& a, const WindowEntry& b) { return a.order < b.order; });
  return live;
}

void RemoveProcess(uint32_t pid) {
  LockedFile file("windows");
  if (!file.ok()) return;
  Table table = Load(file);
  for (size_t i = 0; i < table.slots.size(); ++i) {
    // The header's active window is left as it is; ExchangeActive checks that the previous one
    // still has a live slot.
    if (table.slots[i].handle != 0 && table.slots[i].pid == pid) StoreSlot(file, i, WindowEntry{});
  }
}

HWND ExchangeActive(HWND handle) {
  LockedFile file("windows");
  if (!file.ok()) return 0;
  Table table = Load(file);
  HWND previous = table.active;
  bool previousLives = false;
  Liveness liveness;
  // With no previous window, free slots match handle 0, but the result is 0 either way.
  for (const WindowEntry& slot : table.slots) previousLives |= slot.handle == previous && liveness.Alive(slot.pid);
  table.active = handle;
  StoreHeader(file, table);
  return previousLives ? previous : 0;
}

void ClearActive(HWND handle) {
  LockedFile file("windows");
  if (!file.ok()) return;
  Table table = Load(file);
  // A window that has already lost its place must not clear the one that took it.
  if (table.active != handle) return;
  table.active = 0;
  StoreHeader(file, table);
}

}  // namespace platform::window_table
