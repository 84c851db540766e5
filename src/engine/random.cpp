// xoshiro256** seeded through splitmix64: fast, small state, and the same sequence on every
// platform (the standard distributions are not portable, so the ranges are done here).
#include "engine/engine.h"

namespace zf {
namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
__extension__ using U128 = unsigned __int128;
}  // namespace

void Random::SetSeed(uint64_t seed) {
  for (auto& s : state_) s = SplitMix(seed);
}

uint64_t Random::Next() {
  const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return result;
}

int Random::Range(int a, int b) {
  if (b <= a) return a;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  // Multiply-shift keeps the bias negligible for the small spans the game uses.
  const U128 m = static_cast<U128>(Next()) * span;
  return a + static_cast<int>(static_cast<uint64_t>(m >> 64));
}

float Random::Value() {
  constexpr uint64_t kMax = (1ull << 24) - 1;
  return static_cast<float>(Next() >> 40) / static_cast<float>(kMax);
}

float Random::Range(float a, float b) { return a + (b - a) * Value(); }

}  // namespace zf
