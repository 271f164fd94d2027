// Blocks of memory and lists of report code. A list is a chain of cells of one real each
// (ListCell<double>), known by its first cell; integers and addresses are kept in a cell as
// reals (exact: an address has fewer than 53 bits) and read back by truncation.
//
// A sorted list is a list whose cells hold the addresses of record lists in ascending order
// of their key texts; a record list holds the address of its NUL-terminated key text at
// position 0 and whatever its maker wants after it. The caller keeps the sorted list's
// number of cells beside it. All of it belongs to the report thread.
#pragma once
#include <cstdint>

#include "platform/base/arith.h"
#include "reports/runtime/core.h"

using ReportList = ListCell<double>;

// A new block of `size` bytes, not cleared. When no memory is left the report ends with the
// fatal error "malloc - virtual memory exhausted".
void* AllocMem(int32_t size);
// Releases a block from AllocMem, DupField or ListCons (null: nothing).
void FreeMem(void* block);

double AddressToReal(const void* address);
template <typename T>
T* RealToAddress(double real) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(DoubleToInt64(real)));
}

// A new cell holding the value, linked to next. Fails as AllocMem does.
ReportList* ListCons(double value, ReportList* next);
// n cells holding 0.0 (null for n <= 0).
ReportList* MakeZeroList(int32_t n);
ReportList* MakeOneList(double value);
ReportList* MakePairList(double value0, double value1);

// Inserts a cell holding the element (a record list) into the sorted list of `count` cells
// and answers the list's first cell: the new cell when its key is below every other or the
// count is 0, else the list. Keys compare as 128-byte fields (cut there, blank-padded) byte
// by byte as signed bytes; an element whose key equals others goes after all of them.
//
// Each sorted list has an ordered index beside it, so n insertions cost O(n log n). The index
// follows the list as long as the list changes only through this routine: a list it does not
// know, a count that is not its own, or a cell released with FreeMem makes it learn the list
// again from its first `count` cells.
ReportList* ListInsertSorted(ReportList* list, ReportList* element, int32_t count);
