/*
 * Keeps a deque of timed positions, newest at the front: adding trims it by count, reading trims
 * it by age.
 */
#include "runtime/render/trail.h"

#include <glm/geometric.hpp>

namespace zf::render {

TrailHistory::TrailHistory(std::size_t maxPoints, float minSpacing, float lifetime)
    : maxPoints_(maxPoints < 2 ? 2 : maxPoints), minSpacing_(minSpacing), lifetime_(lifetime) {}

void TrailHistory::Add(const glm::vec3& position, float timeSeconds) {
  if (!points_.empty() && glm::distance(points_.front().position, position) < minSpacing_) {
    // Too close to the last point: move the head instead, so the trail stays attached.
    if (points_.size() > 1) {
      points_.front().position = position;
      return;
    }
  }
  points_.push_front({position, timeSeconds});
  while (points_.size() > maxPoints_) points_.pop_back();
}

// The oldest point is at the back, so trimming stops at the first one young enough. The returned
// list is a member that the next call overwrites.
const std::vector<glm::vec3>& TrailHistory::Points(float nowSeconds) {
  while (!points_.empty() && nowSeconds - points_.back().time > lifetime_) points_.pop_back();
  out_.clear();
  for (const auto& p : points_) out_.push_back(p.position);
  return out_;
}

}  // namespace zf::render
