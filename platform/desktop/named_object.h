// The lifetime of a named object of the desktop (shared memory, semaphore, mutex), as
// Windows gives it: the object exists only while some process holds it. Each holder keeps a
// shared lock on the object's file; a file nobody holds is stale and its next creator starts
// it afresh, zeroed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class NamedObject {
 public:
  // Creates the object or opens the existing one; `existed` says which. A new object's
  // memory of `size` bytes is zeroed and then handed to `initialise`. An existing one keeps
  // its own size. Fails with last error 87 for a size of 0, 206 for a name too long.
  static std::unique_ptr<NamedObject> Create(const std::string& kind, const std::string& name,
                                             uint32_t size, bool* existed,
                                             const std::function<void(uint8_t*)>& initialise = {});
  // Opens an existing object; last error 2 when none exists.
  static std::unique_ptr<NamedObject> Open(const std::string& kind, const std::string& name);
  ~NamedObject();
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;

  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  // Whether anyone else (another process, or another handle of this one) holds the object.
  bool HeldByOthers() const;

 private:
  NamedObject() = default;
  static std::unique_ptr<NamedObject> Hold(const std::string& kind, const std::string& name,
                                           bool create, uint32_t size, bool* existed,
                                           const std::function<void(uint8_t*)>& initialise);
  std::string path_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace platform
