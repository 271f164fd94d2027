// Named shared memory that selvok publishes a request through ("headers%06d", ...): each
// block is held on the request's release list until its connection ends.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/shared_memory.h"

using ReleaseList = std::vector<std::unique_ptr<platform::SharedMemory>>;

// The block's name: the prefix and the request number in six digits ("headers000042").
std::string SharedBlockName(const char* prefix, uint32_t requestNumber);

// Creates the named block of size bytes, zero-filled. Null, with "CreateFileMapping 0x%x"
// and the error code logged, when it cannot be made or a block of that name is already held
// (by another server on the same desktop): a request is never handed a block that another
// server's script reads.
std::unique_ptr<platform::SharedMemory> CreateNewBlock(const std::string& name, uint32_t size);

// CreateNewBlock, the block kept on the list.
platform::SharedMemory* CreateSharedBlock(ReleaseList& list, const std::string& name, uint32_t size);
