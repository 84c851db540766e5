#pragma once
// The seeded random source; every world has one.

#include <cstdint>

namespace zf {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { SetSeed(seed); }
  void SetSeed(uint64_t seed);
  /// Uniform integer in [a, b); a when b <= a.
  int Range(int a, int b);
  /// Uniform real in [a, b] (both ends included).
  float Range(float a, float b);
  /// Uniform real in [0, 1].
  float Value();
  /// Raw 64 random bits.
  uint64_t Next();

 private:
  uint64_t state_[4]{};
};

}  // namespace zf
