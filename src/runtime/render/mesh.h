#pragma once
// Plain mesh data: what the generators produce and the renderer uploads.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zf::render {

/// How the indices of a mesh are read: three per triangle, or two per line segment.
enum class Primitive : std::uint8_t { Triangles, Lines };

/// A mesh in CPU memory. All vertex arrays have the same length; triangles wind
/// counter-clockwise seen from the side they face (the side their normals point to).
struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;  ///< unit length
  std::vector<glm::vec4> colours;  ///< linear RGBA in [0, 1], multiplied by the material tint
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  Primitive primitive = Primitive::Triangles;

  /// True when the mesh has nothing to draw.
  bool Empty() const { return positions.empty() || indices.empty(); }
  /// Adds one vertex and returns its index.
  std::uint32_t AddVertex(const glm::vec3& position, const glm::vec3& normal, const glm::vec4& colour,
                          const glm::vec2& uv = {0.0f, 0.0f});
  /// Adds a triangle of three existing vertices.
  void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  /// Adds a line segment between two existing vertices (Lines meshes).
  void AddLine(std::uint32_t a, std::uint32_t b);
  /// Appends another mesh of the same primitive, transformed by a matrix (normals by its
  /// inverse transpose). A transform that mirrors flips the triangles back to counter-clockwise.
  void Append(const MeshData& other, const glm::mat4& transform = glm::mat4(1.0f));
};

/// Axis-aligned bounds of a mesh's positions (min > max for an empty mesh).
struct Bounds {
  glm::vec3 min{1e30f};
  glm::vec3 max{-1e30f};
  /// Size along each axis (zero for an empty mesh).
  glm::vec3 Size() const;
};

/// Bounds of all positions of a mesh.
Bounds ComputeBounds(const MeshData& mesh);

/// Checks that a mesh can be drawn: equal array lengths, indices in range and a whole
/// number of primitives, finite positions, unit normals. Returns "" when valid, else why not.
std::string ValidateMesh(const MeshData& mesh);

}  // namespace zf::render
