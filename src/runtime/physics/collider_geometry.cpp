#include "runtime/physics/collider_geometry.h"

#include <algorithm>
#include <cmath>

namespace zf::physics {

ShapeDims MeasureCollider(const Collider& collider, const Vector3& scale) {
  const Vector3 s = glm::abs(scale);
  ShapeDims dims;
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
    dims.type = ShapeType::Sphere;
    dims.radius = std::abs(sphere->radius) * std::max({s.x, s.y, s.z});
  } else if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
    dims.type = ShapeType::Box;
    dims.halfExtents = glm::abs(box->size) * s * 0.5f;
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
    dims.type = ShapeType::Capsule;
    dims.radius = std::abs(capsule->radius) * std::max(s.x, s.z);
    // The height counts the caps, so a capsule shorter than its diameter is a sphere.
    dims.halfSegment = std::max(0.0f, std::abs(capsule->height) * s.y * 0.5f - dims.radius);
  } else if (dynamic_cast<const GroundCollider*>(&collider)) {
    dims.type = ShapeType::Ground;
  }
  // Any other kind of collider has no extent: a sphere of radius 0.
  return dims;
}

Vector3 ScaleOf(const glm::mat4& m) {
  return {glm::length(Vector3(m[0])), glm::length(Vector3(m[1])), glm::length(Vector3(m[2]))};
}

namespace {
// The unit basis column `i` of a matrix that may carry scale.
Vector3 Axis(const glm::mat4& m, int i) {
  const Vector3 a(m[i]);
  const float len = glm::length(a);
  return len > 0.0f ? a / len : Vector3(0.0f);
}
}  // namespace

bool SphereOverlaps(const ShapeDims& dims, const glm::mat4& m, const Vector3& center, const Vector3& point,
                    float radius) {
  const Vector3 c = Vector3(m * glm::vec4(center, 1.0f));
  if (dims.type == ShapeType::Ground) return point.y - radius <= c.y;

  const Vector3 d = point - c;
  if (dims.type == ShapeType::Sphere) {
    const float reach = radius + dims.radius;
    return glm::dot(d, d) <= reach * reach;
  }

  // The sphere's centre in the collider's own (unscaled) frame.
  const Vector3 local(glm::dot(d, Axis(m, 0)), glm::dot(d, Axis(m, 1)), glm::dot(d, Axis(m, 2)));
  if (dims.type == ShapeType::Box) {
    const Vector3 outside = local - glm::clamp(local, -dims.halfExtents, dims.halfExtents);
    return glm::dot(outside, outside) <= radius * radius;
  }
  const Vector3 onSegment(0.0f, std::clamp(local.y, -dims.halfSegment, dims.halfSegment), 0.0f);
  const Vector3 gap = local - onSegment;
  const float reach = radius + dims.radius;
  return glm::dot(gap, gap) <= reach * reach;
}

}  // namespace zf::physics
