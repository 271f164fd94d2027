// Independent checker of a version-3 database folder, written apart from the file layer so
// that it catches the layer's faults rather than sharing them. It first reads the set as
// the next program would find it: a change that the lock file's journal records as open
// (its writer was killed) is rolled back in memory. Then it walks every index node from the
// root (counts within bounds, keys in signed order across the whole tree), follows every
// live entry to its record (a record the data walk reaches, with a good size and checksum
// and the entry's key), and walks the data file from the first record to the end pointer
// (every checksum valid, every live record indexed exactly once, no deleted record indexed).
// Prints a summary and exits 0, or the faults and exits 1. With --list it first prints every
// live entry in key order: the depth of its node (1 at the root), the entry's byte offset in
// the index, its data address and its key up to a NUL.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Slurp(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t U16(const std::vector<uint8_t>& b, uint64_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 14695981039346656037ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The lock file's journal: a 32-byte header at 16 (serial, data size, index size, FNV-1a of
// the 24 bytes before it), pieces from 64 (serial, file 0 data / 1 index, length, offset,
// FNV-1a of those 24 bytes and the piece's bytes, then the bytes). An open change is undone
// by putting its checked pieces back newest first and cutting the files to their sizes.
// Answers how many pieces were put back.
int RollBack(const std::vector<uint8_t>& lock, std::vector<uint8_t>& data, std::vector<uint8_t>& index) {
  if (lock.size() < 48 || Fnv(&lock[16], 24) != U64(&lock[40])) return 0;
  const uint64_t serial = U64(&lock[16]);
  if (serial == 0) return 0;
  struct Piece {
    std::vector<uint8_t>* file;
    uint64_t offset;
    const uint8_t* bytes;
    uint32_t length;
  };
  std::vector<Piece> pieces;
  for (uint64_t at = 64; at + 32 <= lock.size();) {
    const uint8_t* head = &lock[at];
    const uint32_t which = U32(head + 8), length = U32(head + 12);
    if (U64(head) != serial || which > 1 || length == 0 || length > 8192 || at + 32 + length > lock.size()) break;
    if (Fnv(head + 32, length, Fnv(head, 24)) != U64(head + 24)) break;
    pieces.push_back({which == 0 ? &data : &index, U64(head + 16), head + 32, length});
    at += 32 + length;
  }
  for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
    if (p->file->size() < p->offset + p->length) p->file->resize(p->offset + p->length);
    std::copy(p->bytes, p->bytes + p->length, p->file->begin() + static_cast<std::ptrdiff_t>(p->offset));
  }
  data.resize(std::min<uint64_t>(data.size(), U64(&lock[24])));
  index.resize(std::min<uint64_t>(index.size(), U64(&lock[32])));
  return static_cast<int>(pieces.size()) + 1;
}

int SignedOrder(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 56; ++i) {
    const int x = static_cast<signed char>(a[i]);
    const int y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

struct Checker {
  std::vector<uint8_t> data, index;
  uint64_t unit = 1;
  int faults = 0;
  bool list = false;
  long nodes = 0, entries = 0, live = 0;
  std::vector<uint8_t> previousKey;
  std::map<uint64_t, int> indexed;  // record byte offset -> live entries pointing at it
  std::set<uint64_t> recordStarts;  // byte offsets of the records the data walk reaches

  void Fault(const std::string& text) {
    if (++faults <= 20) std::printf("fault: %s\n", text.c_str());
  }

  bool SumMatches(uint64_t at, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t i = 4; i < size; ++i) sum += data[at + i];
    return (sum & 0xFFFF) == U16(data, at + 2);
  }

  void Entry(const uint8_t* entry, int depth, uint64_t offset) {
    ++entries;
    if (!previousKey.empty() && SignedOrder(previousKey.data(), entry) > 0) {
      Fault("index keys out of order at " + std::string(reinterpret_cast<const char*>(entry), 56));
    }
    previousKey.assign(entry, entry + 56);
    const uint32_t address = U32(entry + 60);
    if (address == 0) return;
    ++live;
    if (list) {
      int n = 0;
      while (n < 56 && entry[n] != 0) ++n;
      std::printf("%d %llu %u %.*s\n", depth + 1, static_cast<unsigned long long>(offset), address, n,
                  reinterpret_cast<const char*>(entry));
    }
    const uint64_t at = address * unit;
    const std::string where = std::to_string(address);
    if (at + 60 > data.size()) return Fault("entry points past the data file: " + where);
    const uint32_t size = U16(data, at);
    if (size < 60 || size > 8192 || at + size > data.size()) return Fault("bad record size at " + where);
    if (!SumMatches(at, size)) Fault("bad checksum at " + where);
    if (SignedOrder(entry, &data[at + 4]) != 0) Fault("entry key differs from its record at " + where);
    ++indexed[at];
  }

  void Node(uint32_t offset, int depth) {
    if (offset == 0) return;
    if (offset % 8192 != 0 || offset + 8192ull > index.size() || depth > 20) {
      return Fault("bad node offset " + std::to_string(offset));
    }
    ++nodes;
    const uint8_t* node = &index[offset];
    const uint32_t count = U32(node + 60);
    if (count > 126) return Fault("node at " + std::to_string(offset) + " holds " + std::to_string(count));
    Node(U32(node + 56), depth + 1);
    for (uint32_t i = 1; i <= count; ++i) {
      Entry(node + 64 * i, depth, offset + 64ull * i);
      Node(U32(node + 64 * i + 56), depth + 1);
    }
  }

  void DataWalk(uint32_t pointer) {
    uint64_t at = 1024;
    const uint64_t end = pointer * unit;
    long records = 0;
    while (at < end) {
      const uint32_t size = at + 4 <= data.size() ? U16(data, at) : 0;
      const std::string where = std::to_string(at);
      if (size < 60 || at + size > data.size()) return Fault("bad record size in the data walk at byte " + where);
      if (!SumMatches(at, size)) Fault("bad checksum in the data walk at byte " + where);
      recordStarts.insert(at);
      const bool deleted = data[at + 8] == 0;
      const int hits = indexed.count(at) ? indexed[at] : 0;
      if (!deleted && hits != 1) Fault("record at byte " + where + " indexed " + std::to_string(hits) + " times");
      if (deleted && hits != 0) Fault("deleted record at byte " + where + " still indexed");
      if (!deleted) ++records;
      at += unit == 4 ? (size + 3) / 4 * 4 : size;
    }
    if (at != end) Fault("the last record ends past the end pointer");
    for (const auto& [offset, hits] : indexed) {
      if (!recordStarts.count(offset)) Fault("an entry names byte " + std::to_string(offset) + ", where no record of the data begins");
    }
    if (records != live) {
      Fault("live records " + std::to_string(records) + " but live entries " + std::to_string(live));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool list = argc == 3 && std::string(argv[2]) == "--list";
  if (argc != 2 && !list) {
    std::fprintf(stderr, "usage: dbcheck FOLDER [--list]\n");
    return 2;
  }
  const std::string folder = argv[1];
  Checker c;
  c.list = list;
  bool ok = false;
  c.data = Slurp(folder + "/data.acc", ok);
  std::string set = ".acc";
  if (!ok) {
    c.data = Slurp(folder + "/data.a34", ok);
    c.unit = 4;
    set = ".a34";
  }
  bool indexOk = false;
  c.index = Slurp(folder + "/btree" + set, indexOk);
  bool lockOk = false;
  const int rolledBack = RollBack(Slurp(folder + "/lock" + set, lockOk), c.data, c.index);
  if (!ok || !indexOk || c.data.size() < 1024 || c.index.size() < 8) {
    std::printf("fault: no readable database in %s\n", folder.c_str());
    return 1;
  }
  if (U16(c.data, 0) != 1024 || !c.SumMatches(0, 1024)) c.Fault("bad admin record");
  c.Node(U32(&c.index[0]), 0);
  c.DataWalk(U32(&c.data[4]));
  if (c.faults) return 1;
  std::printf("ok: %ld records, %ld entries, %ld nodes", c.live, c.entries, c.nodes);
  if (rolledBack > 0) std::printf(", after rolling back an open change of %d pieces", rolledBack - 1);
  std::printf("\n");
  return 0;
}
