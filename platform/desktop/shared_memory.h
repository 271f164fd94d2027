// Named shared memory of the desktop: a block that several processes map by name.
#pragma once
#include "platform/desktop/named_object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedMemory {
 public:
  // Creates the block (zeroed) or opens the existing one; `existed` says which.
  static std::unique_ptr<SharedMemory> Create(const std::string& name, uint32_t size, bool* existed);
  // Opens an existing block; null with last error 2 when none exists.
  static std::unique_ptr<SharedMemory> Open(const std::string& name);

  uint8_t* data() const { return object_->data(); }
  uint32_t size() const { return object_->size(); }

 private:
  explicit SharedMemory(std::unique_ptr<NamedObject> object) : object_(std::move(object)) {}
  std::unique_ptr<NamedObject> object_;
};

}  // namespace platform
