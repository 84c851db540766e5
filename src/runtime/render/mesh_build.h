#pragma once
// Building blocks for the procedural meshes. Internal to the renderer's generators.
#include <glm/mat4x4.hpp>

#include "runtime/render/mesh.h"

namespace zf::render::detail {

/// A box centred on the origin of `transform` with the given half extents.
void AddBox(MeshData& mesh, const glm::mat4& transform, const glm::vec3& halfExtents, const glm::vec4& colour);
/// The faces of a box, by their outward normal in the box's own frame.
enum BoxFace : unsigned {
  kBoxRight = 1u << 0,   // +x
  kBoxLeft = 1u << 1,    // -x
  kBoxTop = 1u << 2,     // +y
  kBoxBottom = 1u << 3,  // -y
  kBoxBack = 1u << 4,    // +z
  kBoxFront = 1u << 5,   // -z
  kBoxAll = 63u,
};
/// A box with only the faces in `faces` (a BoxFace mask): faces no camera can see cost
/// vertices and triangles for nothing.
void AddBoxFaces(MeshData& mesh, const glm::mat4& transform, const glm::vec3& halfExtents, const glm::vec4& colour,
                 unsigned faces);

/// A (possibly tapered) tube along local y from y0 to y1, with optional end caps.
void AddCylinder(MeshData& mesh, const glm::mat4& transform, float radiusBottom, float radiusTop, float y0, float y1,
                 int segments, const glm::vec4& colour, bool caps = true);

/// A round tube from point a to point b.
void AddTubeBetween(MeshData& mesh, const glm::vec3& a, const glm::vec3& b, float radius, int segments,
                    const glm::vec4& colour, bool caps = true);

/// An ellipsoid with the given radii, optionally only the latitudes from vMin to vMax
/// (0 = top pole, 1 = bottom pole), which makes caps and domes.
void AddEllipsoid(MeshData& mesh, const glm::mat4& transform, const glm::vec3& radii, int rings, int segments,
                  const glm::vec4& colour, float vMin = 0.0f, float vMax = 1.0f);

/// A flat quad from four corners given counter-clockwise as seen from the side it faces.
void AddQuad(MeshData& mesh, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
             const glm::vec4& colour);

/// A flat annulus segment lying at height y, facing up, between angles a0 and a1 (radians,
/// measured from +x toward +z).
void AddGroundRing(MeshData& mesh, const glm::vec2& centre, float innerRadius, float outerRadius, float a0, float a1,
                   int segments, float y, const glm::vec4& colour);

/// A flat strip at height y, facing up, from a to b (x, z) with a width.
void AddGroundLine(MeshData& mesh, const glm::vec2& a, const glm::vec2& b, float width, float y,
                   const glm::vec4& colour);

/// A translation followed by a rotation about y (radians) and a scale, for placing pieces.
glm::mat4 Place(const glm::vec3& position, float yawRadians = 0.0f, const glm::vec3& scale = glm::vec3(1.0f));

}  // namespace zf::render::detail
