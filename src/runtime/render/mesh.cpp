/*
 * Builds, merges and checks meshes stored as parallel arrays, where one index selects the
 * position, normal, colour and uv of a vertex. AddVertex keeps the arrays equally long and returns
 * the index that AddTriangle and AddLine expect. These do not check what they are given;
 * ValidateMesh does that afterwards.
 */
#include "runtime/render/mesh.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace zf::render {

std::uint32_t MeshData::AddVertex(const glm::vec3& position, const glm::vec3& normal, const glm::vec4& colour,
                                  const glm::vec2& uv) {
  positions.push_back(position);
  normals.push_back(normal);
  colours.push_back(colour);
  uvs.push_back(uv);
  return static_cast<std::uint32_t>(positions.size() - 1);
}

void MeshData::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  indices.push_back(a);
  indices.push_back(b);
  indices.push_back(c);
}

void MeshData::AddLine(std::uint32_t a, std::uint32_t b) {
  indices.push_back(a);
  indices.push_back(b);
}

// `other` must be a different mesh, because its arrays are read while this one's grow. Its
// primitive type is not carried over, so both should have the same.
void MeshData::Append(const MeshData& other, const glm::mat4& transform) {
  // Taken before vertices are added: with 4 vertices present, index 0 of `other` becomes 4.
  const auto base = static_cast<std::uint32_t>(positions.size());
  // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
  const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
  for (std::size_t i = 0; i < other.positions.size(); ++i) {
    const glm::vec3 p = glm::vec3(transform * glm::vec4(other.positions[i], 1.0f));
    glm::vec3 n = i < other.normals.size() ? normalMatrix * other.normals[i] : glm::vec3(0, 1, 0);
    const float len = glm::length(n);
    n = len > 1e-8f ? n / len : glm::vec3(0, 1, 0);
    AddVertex(p, n, i < other.colours.size() ? other.colours[i] : glm::vec4(1.0f),
              i < other.uvs.size() ? other.uvs[i] : glm::vec2(0.0f));
  }
  // Mirroring reverses the winding, so (0, 1, 2) is stored as (0, 2, 1) to keep front faces in
  // front.
  if (other.primitive == Primitive::Triangles && mirrored) {
    for (std::size_t i = 0; i + 2 < other.indices.size(); i += 3) {
      AddTriangle(base + other.indices[i], base + other.indices[i + 2], base + other.indices[i + 1]);
    }
  } else {
    for (std::uint32_t index : other.indices) indices.push_back(base + index);
  }
}

glm::vec3 Bounds::Size() const {
  // An inverted box holds no points and has size zero, not a negative one.
  if (min.x > max.x) return glm::vec3(0.0f);
  return max - min;
}

Bounds ComputeBounds(const MeshData& mesh) {
  Bounds b;
  for (const auto& p : mesh.positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

std::string ValidateMesh(const MeshData& mesh) {
  const std::size_t n = mesh.positions.size();
  if (n == 0) return "no vertices";
  // Must come before the last loop, which reads normals using the position count.
  if (mesh.normals.size() != n || mesh.colours.size() != n || mesh.uvs.size() != n) {
    return "vertex arrays differ in length";
  }
  const std::size_t per = mesh.primitive == Primitive::Triangles ? 3 : 2;
  if (mesh.indices.empty() || mesh.indices.size() % per != 0) return "index count is not a whole number of primitives";
  for (std::uint32_t i : mesh.indices) {
    if (i >= n) return "index " + std::to_string(i) + " out of range";
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = mesh.positions[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "position is not finite";
    // Accepts lengths from about 0.999 to 1.001, leaving room for rounding.
    if (std::abs(glm::length(mesh.normals[i]) - 1.0f) > 1e-3f)
      return "normal " + std::to_string(i) + " is not unit length";
  }
  return "";
}

}  // namespace zf::render
