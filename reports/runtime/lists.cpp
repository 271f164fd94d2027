// Memory blocks, list cells and sorted lists with their ordered index.
#include "reports/runtime/lists.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "common/failure.h"

namespace {

constexpr size_t kKeyWidth = 128;
constexpr size_t kLeadWidth = 16;

// A key text as it orders: cut at its NUL or at 128 bytes, blank-padded beyond. Its first 16
// bytes are held as two integers whose order is the signed byte order, so that most
// comparisons in the index need no text at all; the rest is compared as text (RtStrCmp),
// only when the first 16 bytes are equal.
struct SortKey {
  uint64_t lead[2];
  std::string rest;
};

SortKey MakeSortKey(const char* text) {
  size_t length = text == nullptr ? 0 : strnlen(text, kKeyWidth);
  SortKey key{{0, 0}, length > kLeadWidth ? std::string(text + kLeadWidth, length - kLeadWidth) : std::string()};
  for (size_t i = 0; i < kLeadWidth; ++i) {
    uint8_t byte = i < length ? static_cast<uint8_t>(text[i]) : ' ';
    // Flipping the top bit puts 0x80-0xFF below 0x00-0x7F, as signed bytes order.
    key.lead[i / 8] = key.lead[i / 8] << 8 | (byte ^ 0x80u);
  }
  return key;
}

// The key of the record list whose address the cell holds. An element without a key text
// has the empty key.
SortKey KeyOfCell(const ReportList* cell) {
  ReportList* element = RealToAddress<ReportList>(cell->value);
  return MakeSortKey(RealToAddress<const char>(RtListGet(element, 0)));
}

struct KeyOrder {
  bool operator()(const SortKey& a, const SortKey& b) const {
    if (a.lead[0] != b.lead[0]) return a.lead[0] < b.lead[0];
    if (a.lead[1] != b.lead[1]) return a.lead[1] < b.lead[1];
    return RtStrCmp(a.rest, b.rest) < 0;
  }
};

// The cells of one sorted list in list order, by key. A multimap puts a new key after the
// keys equal to it, which is the list's own rule.
using Order = std::multimap<SortKey, ReportList*, KeyOrder>;

class SortedLists {
 public:
  ReportList* Insert(ReportList* list, ReportList* cell, int32_t count) {
    Order& order = OrderOf(list, count);
    auto placed = order.emplace(KeyOfCell(cell), cell);
    owner_[cell] = &order;
    if (placed == order.begin()) {
      cell->link = list;
      return cell;
    }
    ReportList* before = std::prev(placed)->second;
    cell->link = before->link;
    before->link = cell;
    return list;
  }

  // A released block may be a cell of an indexed list: that index no longer holds.
  void Forget(const void* block) {
    auto known = owner_.find(block);
    if (known != owner_.end()) Drop(known->second);
  }

 private:
  Order& OrderOf(ReportList* list, int32_t count) {
    auto known = owner_.find(list);
    if (known != owner_.end()) {
      Order* order = known->second;
      if (order->size() == static_cast<size_t>(count) && order->begin()->second == list) return *order;
      Drop(order);
    }
    return Learn(list, count);
  }

  // The index of the list's first `count` cells, in list order. A list shorter than its
  // count ends the report as any walk past a list's end does.
  Order& Learn(ReportList* list, int32_t count) {
    RtListCell(list, count - 1);
    auto owned = std::make_unique<Order>();
    Order* order = owned.get();
    orders_.emplace(order, std::move(owned));
    ReportList* cell = list;
    for (int32_t i = 0; i < count; ++i, cell = cell->link) {
      auto other = owner_.find(cell);
      if (other != owner_.end() && other->second != order) Drop(other->second);
      order->emplace_hint(order->end(), KeyOfCell(cell), cell);
      owner_[cell] = order;
    }
    return *order;
  }

  void Drop(Order* order) {
    for (const auto& [key, cell] : *order) owner_.erase(cell);
    orders_.erase(order);
  }

  std::unordered_map<const void*, Order*> owner_;
  std::unordered_map<Order*, std::unique_ptr<Order>> orders_;
};

SortedLists& Sorted() {
  static SortedLists lists;
  return lists;
}

}  // namespace

void* AllocMem(int32_t size) {
  // A negative size is a request beyond the address space, as the unsigned size it stands for.
  void* block = size < 0 ? nullptr : std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (block == nullptr) FatalError("malloc - virtual memory exhausted");
  return block;
}

void FreeMem(void* block) {
  Sorted().Forget(block);
  std::free(block);
}

double AddressToReal(const void* address) { return static_cast<double>(reinterpret_cast<uintptr_t>(address)); }

ReportList* ListCons(double value, ReportList* next) {
  return new (AllocMem(sizeof(ReportList))) ReportList{next, value};
}

ReportList* MakeZeroList(int32_t n) {
  ReportList* list = nullptr;
  for (int32_t i = 0; i < n; ++i) list = ListCons(0.0, list);
  return list;
}

ReportList* MakeOneList(double value) { return ListCons(value, nullptr); }

ReportList* MakePairList(double value0, double value1) { return ListCons(value0, ListCons(value1, nullptr)); }

ReportList* ListInsertSorted(ReportList* list, ReportList* element, int32_t count) {
  ReportList* cell = MakeOneList(AddressToReal(element));
  if (count <= 0) return cell;
  return Sorted().Insert(list, cell, count);
}
