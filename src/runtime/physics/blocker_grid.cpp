#include "runtime/physics/blocker_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace zf::physics {
namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cell of a coordinate: monotone in the coordinate, so a point inside a range falls in one
// of the range's cells, and clamped, so that what lies beyond the grid falls into its edge cells.
int CellOf(float v, float origin, float perCell) {
  const float c = (v - origin) * perCell;
  if (!(c > 0.0f)) return 0;  // also an infinite distance times a zero cell rate
  if (c >= static_cast<float>(BlockerGrid::kCellsPerAxis - 1)) return BlockerGrid::kCellsPerAxis - 1;
  return static_cast<int>(c);  // truncation is the floor of a positive number
}

}  // namespace

int BlockerGrid::CellX(float x) const { return CellOf(x, originX_, perCellX_); }
int BlockerGrid::CellZ(float z) const { return CellOf(z, originZ_, perCellZ_); }

void BlockerGrid::Build(std::vector<Box> boxes, float reach) {
  boxes_ = std::move(boxes);
  reach_ = std::max(0.0f, reach);
  everywhere_.clear();
  words_ = static_cast<int>((boxes_.size() + 63) / 64);
  cells_.assign(static_cast<size_t>(kCellsPerAxis * kCellsPerAxis * words_), 0);
  cellFloors_.assign(static_cast<size_t>(kCellsPerAxis * kCellsPerAxis), std::numeric_limits<float>::infinity());

  bool any = false;
  Vector3 lo(0.0f);
  Vector3 hi(0.0f);
  for (const Box& b : boxes_) {
    if (!Finite(b.lo) || !Finite(b.hi)) continue;
    lo = any ? glm::min(lo, b.lo) : b.lo;
    hi = any ? glm::max(hi, b.hi) : b.hi;
    any = true;
  }
  originX_ = lo.x;
  originZ_ = lo.z;
  // An extent of zero (or one too large for a float) puts everything into the first cells.
  const auto perCell = [](float extent) {
    const float p = static_cast<float>(kCellsPerAxis) / extent;
    return extent > 0.0f && std::isfinite(p) ? p : 0.0f;
  };
  perCellX_ = perCell(hi.x - lo.x);
  perCellZ_ = perCell(hi.z - lo.z);

  // A query's centre is worked out in floats, a few units in the last place off the true one:
  // the cells are listed with that much more room.
  const float magnitude = std::max({std::abs(lo.x), std::abs(lo.z), std::abs(hi.x), std::abs(hi.z)});
  const float pad = reach_ * 1.01f + magnitude * 1e-5f;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const Box& b = boxes_[i];
    if (!Finite(b.lo) || !Finite(b.hi)) {
      everywhere_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    const uint64_t bit = uint64_t{1} << (i % 64);
    const float xa = std::min(b.lo.x, b.hi.x) - pad;
    const float xb = std::max(b.lo.x, b.hi.x) + pad;
    const float za = std::min(b.lo.z, b.hi.z) - pad;
    const float zb = std::max(b.lo.z, b.hi.z) + pad;
    for (int z = CellZ(za); z <= CellZ(zb); ++z)
      for (int x = CellX(xa); x <= CellX(xb); ++x) {
        const size_t cell = static_cast<size_t>(z * kCellsPerAxis + x);
        cells_[cell * static_cast<size_t>(words_) + i / 64] |= bit;
        cellFloors_[cell] = std::min(cellFloors_[cell], std::min(b.lo.y, b.hi.y));
      }
  }
}

bool BlockerGrid::AnyOverlap(const Vector3& lo, const Vector3& hi, const void* self) const {
  // A box that overlaps the query reaches within half the query's width of its centre, so it
  // is listed in the centre's cell. The comparisons also send reversed and infinite queries
  // (and NaN) the slow way.
  const float wx = hi.x - lo.x;
  const float wz = hi.z - lo.z;
  if (!(wx >= 0.0f && wx <= 2.0f * reach_ && wz >= 0.0f && wz <= 2.0f * reach_) || !everywhere_.empty())
    return AnyOverlapSlow(lo, hi, self);
  const size_t cell = static_cast<size_t>(CellZ(lo.z + 0.5f * wz) * kCellsPerAxis + CellX(lo.x + 0.5f * wx));
  // Everything in the cell lies above the query: the open pitch under the lid.
  if (hi.y < cellFloors_[cell]) return false;
  const size_t first = cell * static_cast<size_t>(words_);
  for (int w = 0; w < words_; ++w) {
    for (uint64_t bits = cells_[first + static_cast<size_t>(w)]; bits; bits &= bits - 1) {
      const Box& b = boxes_[static_cast<size_t>(w * 64 + std::countr_zero(bits))];
      if (b.owner != self && Overlaps(b, lo, hi)) return true;
    }
  }
  return false;
}

bool BlockerGrid::AnyOverlapSlow(const Vector3& lo, const Vector3& hi, const void* self) const {
  for (const Box& b : boxes_)
    if (b.owner != self && Overlaps(b, lo, hi)) return true;
  return false;
}

}  // namespace zf::physics
