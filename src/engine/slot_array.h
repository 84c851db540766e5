#pragma once
// SlotArray: the world's slots of objects and components, grown a chunk at a time so that a
// slot never moves; a weak reference keeps the address of its target's slot.

#include <cstddef>
#include <memory>
#include <vector>

namespace zf {

/// A growing array whose elements keep their address for the array's lifetime.
template <class Slot>
class SlotArray {
 public:
  size_t size() const { return size_; }
  Slot& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const Slot& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  /// Appends a default slot and returns it.
  Slot& Add() {
    if (size_ % kChunk == 0) chunks_.push_back(std::make_unique<Slot[]>(kChunk));
    return (*this)[size_++];
  }

 private:
  static constexpr size_t kChunk = 256;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  size_t size_ = 0;
};

}  // namespace zf
