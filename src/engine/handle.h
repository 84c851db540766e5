#pragma once
// Identity: the slot handle that names an object or a component (weak references to them are
// in engine/ref.h).

#include <cstdint>

namespace zf {

/// An object or component slot: index plus generation. Generation 0 never names anything.
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const Handle&) const = default;
};

}  // namespace zf
