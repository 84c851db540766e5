#pragma once
// The bridge between the engine's space and the renderer's. The engine's world is left-handed
// (x right, y up, z forward: a yaw of 90 faces +x); the renderer's is right-handed (its avatar
// faces +z with its left at +x). A point crosses over with its z negated, and so does the
// camera, so the picture is the one the engine's own WorldToScreenPoint describes. A mesh is
// mirrored on the way in (its data is right-handed, the object it sits on is not); which axis
// it is mirrored along is the one the mesh is symmetric about, so nothing visibly flips.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zf {

class Camera;

namespace desktop {

/// How a generated mesh lies in the object that carries it.
enum class MeshFacing {
  /// The mesh's +z is the object's forward and its +x the object's left (avatars, the ball
  /// arrow: meshes symmetric left to right): mirrored along x.
  Forward,
  /// The mesh's +x is the object's +x and its +z the object's back (the pitch, goals, the
  /// ball: meshes symmetric front to back): mirrored along z.
  Aligned,
};

/// A world point or direction of the engine in the renderer's space.
inline glm::vec3 ToRenderPoint(const glm::vec3& p) { return {p.x, p.y, -p.z}; }

/// The model matrix of a mesh drawn at an engine object whose local-to-world matrix is
/// `localToWorld`. The result never mirrors, so the renderer's back-face culling holds.
glm::mat4 ToRenderModel(const glm::mat4& localToWorld, MeshFacing facing);

/// The renderer's view matrix for the engine's camera: the same picture as the camera's own
/// view and projection.
glm::mat4 ToRenderView(const Camera& camera);

}  // namespace desktop
}  // namespace zf
