// Shared memory values over the desktop's named blocks, and the raw stores of sharedd,
// sharedn, sharedb, assignb, assignw and assignd. Every store is refused when any byte it
// would write lies outside the data.
#include "zov/builtins/shared_memory_builtins.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/desktop/shared_memory.h"
#include "zov/core/arguments.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"

namespace {

// A sharedmemory value: the byte-value layout over this process's view of the block, and
// the block, which the value holds until it is closed.
struct SharedMemoryValue : ByteValue {
  platform::SharedMemory* block;  // null once closed
};

// The blocks that values hold. The collector does not release them: a block goes with close,
// or with the process.
std::vector<std::unique_ptr<platform::SharedMemory>>& HeldBlocks() {
  static std::vector<std::unique_ptr<platform::SharedMemory>> held;
  return held;
}

RV MakeSharedMemoryValue(std::unique_ptr<platform::SharedMemory> block, uint32_t length) {
  auto* value = static_cast<SharedMemoryValue*>(Alloc(static_cast<int32_t>(sizeof(SharedMemoryValue))));
  value->type = SHAREDMEMORY_RV;
  value->length = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
  value->data = block->data();
  value->block = block.get();
  HeldBlocks().push_back(std::move(block));
  return value;
}

// The run ends when any of width bytes at the offset would lie outside the data.
void CheckStore(Operand* operand, const char* keyword, const ByteValue* bytes, int32_t offset, int32_t width) {
  if (offset < 0 || int64_t{offset} + width > bytes->length)
    ExecError("%s line %d, %s - offset outside the data", operand->file, operand->line, keyword);
}

// sharedd, assignb, assignw and assignd: the low width bytes of an integer, little-endian.
template <ValueType Target>
RV StoreInteger(Operand* operand, const char* keyword, int32_t width) {
  auto [arguments, bytes, offset, value] = Arguments<Target, REF_RV, REF_RV>(operand, keyword);
  CheckStore(operand, keyword, bytes, offset, width);
  for (int32_t i = 0; i < width; ++i) bytes->data[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return UnitValue;
}

}  // namespace

RV SharedMemoryNode(Operand* operand, Operand*) {
  auto [arguments, name, size] = Arguments<STRING_RV, REF_RV>(operand, "sharedmemory");
  bool existed = false;
  std::unique_ptr<platform::SharedMemory> block;
  if (size > 0) {
    block = platform::SharedMemory::Create(name.data(), static_cast<uint32_t>(size), &existed);
  } else {
    platform::SetLastError(platform::kErrorInvalidParameter);
  }
  if (!block) ExecError("%s line %d, sharedmemory CreateFileMapping error %s", operand->file, operand->line, LastErrorName());
  // A block that exists already keeps its own size: a view larger than it is refused.
  if (static_cast<uint32_t>(size) > block->size()) {
    platform::SetLastError(platform::kErrorAccessDenied);
    ExecError("%s line %d, sharedmemory MapViewOfFileEx error %s", operand->file, operand->line, LastErrorName());
  }
  return MakeSharedMemoryValue(std::move(block), static_cast<uint32_t>(size));
}

// The block must exist; the value covers all of it, which is whole pages.
RV SharedExistingNode(Operand* operand, Operand*) {
  auto [arguments, name, size] = Arguments<STRING_RV, REF_RV>(operand, "sharedexisting");
  std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Open(name.data());
  if (!block) {
    if (platform::GetLastError() == platform::kErrorFileNotFound) return MakeString("Memory map not found");
    return MakeString((std::string("CreateFileMapping ") + LastErrorName()).c_str());
  }
  const uint32_t length = block->size();
  return MakeSharedMemoryValue(std::move(block), length);
}

// The text at the start of the block, up to its first zero byte or the block's end.
RV Shared2StringNode(Operand* operand, Operand*) {
  ByteValue* bytes = Argument<SHAREDMEMORY_RV>(operand, "shared2string");
  if (bytes->length == 0) return MakeString("");
  const auto* end = static_cast<const uint8_t*>(std::memchr(bytes->data, 0, static_cast<size_t>(bytes->length)));
  const int32_t length = end ? static_cast<int32_t>(end - bytes->data) : bytes->length;
  return MakeStringN(reinterpret_cast<const char*>(bytes->data), length);
}

RV ShareddNode(Operand* operand, Operand*) { return StoreInteger<SHAREDMEMORY_RV>(operand, "sharedd", 4); }
RV AssignbNode(Operand* operand, Operand*) { return StoreInteger<BYTE_RV>(operand, "assignb", 1); }
RV AssignwNode(Operand* operand, Operand*) { return StoreInteger<BYTE_RV>(operand, "assignw", 2); }
RV AssigndNode(Operand* operand, Operand*) { return StoreInteger<BYTE_RV>(operand, "assignd", 4); }

RV SharednNode(Operand* operand, Operand*) {
  auto [arguments, bytes, offset, number] = Arguments<SHAREDMEMORY_RV, REF_RV, NUM_RV>(operand, "sharedn");
  CheckStore(operand, "sharedn", bytes, offset, 8);
  platform::bytes::PutU64(bytes->data + offset, std::bit_cast<uint64_t>(number));
  return UnitValue;
}

RV SharedbNode(Operand* operand, Operand*) {
  auto [arguments, bytes, offset, data] = Arguments<SHAREDMEMORY_RV, REF_RV, BYTE_RV>(operand, "sharedb");
  if (offset >= 0 && int64_t{offset} + data->length > bytes->length)
    ExecError("%s line %d, sharedb - copy data too large for shared memory", operand->file, operand->line);
  CheckStore(operand, "sharedb", bytes, offset, data->length);
  if (data->length > 0) std::memmove(bytes->data + offset, data->data, static_cast<size_t>(data->length));
  return UnitValue;
}

void CloseSharedMemory(RV value) {
  auto* shared = static_cast<SharedMemoryValue*>(value);
  if (shared->block) {
    std::erase_if(HeldBlocks(), [shared](const auto& held) { return held.get() == shared->block; });
  }
  shared->block = nullptr;
  shared->data = nullptr;
  shared->length = 0;
}
