#pragma once
// Collider shapes measured in world units, and the exact sphere-overlap tests that the
// physics world's OverlapSphere runs on them. Pure math, no Bullet: the query reads the live
// transforms, so it sees a collider where the game last put it, even between steps.

#include <glm/glm.hpp>

#include "engine/physics.h"

namespace zf::physics {

enum class ShapeType { Sphere, Box, Capsule, Ground };

/// A collider's shape with its object's scale applied. The frame is the collider's own:
/// the object's rotation, centred on the collider's `center`.
struct ShapeDims {
  ShapeType type = ShapeType::Sphere;
  float radius = 0.0f;        // sphere and capsule
  Vector3 halfExtents{0.0f};  // box
  float halfSegment = 0.0f;   // capsule: half the distance between its cap centres
};

/// Measures `collider` under a world scale of `scale` (per axis). Spheres take the largest
/// axis, capsules the largest horizontal axis for their radius and y for their height, boxes
/// each axis.
ShapeDims MeasureCollider(const Collider& collider, const Vector3& scale);

/// The scale on each axis of a local-to-world matrix (lengths of its basis columns).
Vector3 ScaleOf(const glm::mat4& localToWorld);

/// True when the sphere (`point`, `radius`) touches or overlaps the shape `dims`, placed by the
/// object matrix `localToWorld` with its centre at `center` in the object's local space.
/// The ground is the half-space below its plane.
bool SphereOverlaps(const ShapeDims& dims, const glm::mat4& localToWorld, const Vector3& center, const Vector3& point,
                    float radius);

}  // namespace zf::physics
