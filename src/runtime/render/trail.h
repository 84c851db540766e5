#pragma once
// The recent path of a moving object, for drawing its trail.
#include <cstddef>
#include <deque>
#include <vector>

#include <glm/vec3.hpp>

namespace zf::render {

/// Keeps the last positions of an object (newest first) spaced at least `minSpacing` apart
/// and younger than `lifetime` seconds.
class TrailHistory {
 public:
  /// A history of at most `maxPoints` points.
  explicit TrailHistory(std::size_t maxPoints = 24, float minSpacing = 0.15f, float lifetime = 0.4f);

  /// Records the position at a time (seconds, any increasing clock).
  void Add(const glm::vec3& position, float timeSeconds);
  /// Forgets every point (after a teleport, so no streak is drawn across the jump).
  void Clear() { points_.clear(); }
  /// The points younger than the lifetime at `nowSeconds`, newest first.
  const std::vector<glm::vec3>& Points(float nowSeconds);

 private:
  struct Stamped {
    glm::vec3 position;
    float time;
  };
  std::size_t maxPoints_;
  float minSpacing_;
  float lifetime_;
  std::deque<Stamped> points_;
  std::vector<glm::vec3> out_;
};

}  // namespace zf::render
