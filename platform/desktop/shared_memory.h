// Named shared memory of the desktop: a block that several processes map by name.
#pragma once
#include "platform/desktop/named_object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedMemory {
 public:
  // Creates the block (zeroed) or opens the existing one; `existed` says which. A new block
  // is made in whole pages, as the system maps it: every byte of the pages a holder maps is
  // shared with the other holders. Fails with last error 87 for a size of 0, 8 for a size
  // that cannot be rounded up to whole pages.
  static std::unique_ptr<SharedMemory> Create(const std::string& name, uint32_t size, bool* existed);
  // Opens an existing block; null with last error 2 when none exists.
  static std::unique_ptr<SharedMemory> Open(const std::string& name);

  uint8_t* data() const { return object_->data(); }
  // The whole block in bytes: whole pages.
  uint32_t size() const { return object_->size(); }
  // Whether anyone else (another process, or another handle of this one) holds the block.
  bool HeldByOthers() const { return object_->HeldByOthers(); }

 private:
  explicit SharedMemory(std::unique_ptr<NamedObject> object) : object_(std::move(object)) {}
  std::unique_ptr<NamedObject> object_;
};

}  // namespace platform
