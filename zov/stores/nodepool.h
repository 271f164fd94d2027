// Node buffers of one tree file, recycled so that reading or making a node allocates and
// clears nothing, and byte moves inside a node that go through memcpy.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class NodePool {
 public:
  class Buffer {
   public:
    Buffer() = default;
    Buffer(NodePool* pool, std::unique_ptr<uint8_t[]> bytes) : pool_(pool), bytes_(std::move(bytes)) {}
    Buffer(Buffer&& other) noexcept = default;
    Buffer& operator=(Buffer&& other) noexcept {
      Release();
      pool_ = other.pool_;
      bytes_ = std::move(other.bytes_);
      return *this;
    }
    ~Buffer() { Release(); }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }

   private:
    void Release() {
      if (bytes_) pool_->free_.push_back(std::move(bytes_));
    }
    NodePool* pool_ = nullptr;
    std::unique_ptr<uint8_t[]> bytes_;
  };

  explicit NodePool(size_t node_size) : node_size_(node_size) {}
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // A buffer whose bytes are whatever it held before.
  Buffer Take() {
    if (free_.empty()) return Buffer(this, std::make_unique<uint8_t[]>(node_size_));
    Buffer buffer(this, std::move(free_.back()));
    free_.pop_back();
    return buffer;
  }
  Buffer TakeZeroed() {
    Buffer buffer = Take();
    memset(buffer.data(), 0, node_size_);
    return buffer;
  }
  Buffer CopyOf(const Buffer& source) {
    Buffer buffer = Take();
    memcpy(buffer.data(), source.data(), node_size_);
    return buffer;
  }
  // Moves count bytes from one place of a node to another, the ranges may overlap.
  void Shift(uint8_t* base, size_t from, size_t to, size_t count) {
    if (count == 0) return;
    if (scratch_.size() < count) scratch_.resize(node_size_);
    memcpy(scratch_.data(), base + from, count);
    memcpy(base + to, scratch_.data(), count);
  }

 private:
  size_t node_size_;
  std::vector<std::unique_ptr<uint8_t[]>> free_;
  std::vector<uint8_t> scratch_;
};
