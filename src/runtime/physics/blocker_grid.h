#pragma once
// The boxes that can stop a character mover (walls, posts, nets), sorted into a coarse grid over
// the ground plane, so that the check before a mover's sweep looks at the few boxes near the
// move instead of every object in the simulation. Pure geometry, no Bullet.

#include <cstdint>
#include <vector>

#include "platform/vectors.h"

namespace zf::physics {

class BlockerGrid {
 public:
  /// An axis-aligned box and what it belongs to (compared with a query's `self` only).
  struct Box {
    Vector3 lo{0.0f};
    Vector3 hi{0.0f};
    const void* owner = nullptr;
  };

  /// Cells per axis of the grid over the boxes' extent in x and z.
  static constexpr int kCellsPerAxis = 32;

  /// Replaces the boxes. Each box is listed in every cell within `reach` of it in x and z, so
  /// that a query no more than 2 × `reach` wide looks at its centre's cell only. Boxes with a
  /// coordinate that is not finite are kept apart and checked by every query.
  void Build(std::vector<Box> boxes, float reach);
  /// True when a box not owned by `self` overlaps the box from `lo` to `hi` (touching counts):
  /// exactly the answer of testing every box.
  bool AnyOverlap(const Vector3& lo, const Vector3& hi, const void* self) const;
  size_t size() const { return boxes_.size(); }

 private:
  // Queries wider than 2 × reach, reversed or not finite: every box is tested.
  bool AnyOverlapSlow(const Vector3& lo, const Vector3& hi, const void* self) const;
  static bool Overlaps(const Box& b, const Vector3& lo, const Vector3& hi) {
    return !(b.hi.x < lo.x || b.lo.x > hi.x || b.hi.z < lo.z || b.lo.z > hi.z || b.hi.y < lo.y || b.lo.y > hi.y);
  }
  int CellX(float x) const;
  int CellZ(float z) const;

  std::vector<Box> boxes_;
  std::vector<uint32_t> everywhere_;  // boxes without finite bounds
  // Per cell (z major), `words_` words of bits: bit i is set when box i reaches into the cell.
  std::vector<uint64_t> cells_;
  std::vector<float> cellFloors_;  // per cell, the lowest bottom of its boxes (infinity when none)
  int words_ = 0;
  float reach_ = 0.0f;
  float originX_ = 0.0f;
  float originZ_ = 0.0f;
  float perCellX_ = 0.0f;  // cells per metre
  float perCellZ_ = 0.0f;
};

}  // namespace zf::physics
