/*
 * Generates boxes, tubes, ellipsoids and flat ground shapes as triangles that wind
 * counter-clockwise seen from their visible side. The solid shapes are built around their own
 * origin in a temporary mesh and merged with MeshData::Append, which applies the transform and
 * corrects the winding if it mirrors. The flat shapes write straight into the target mesh, already
 * in its coordinates. Vertices are repeated where faces meet at an edge, so each face keeps its
 * own normal and the edge stays sharp.
 */
#include "runtime/render/mesh_build.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace zf::render::detail {

void AddBox(MeshData& mesh, const glm::mat4& transform, const glm::vec3& h, const glm::vec4& colour) {
  AddBoxFaces(mesh, transform, h, colour, kBoxAll);
}

void AddBoxFaces(MeshData& mesh, const glm::mat4& transform, const glm::vec3& h, const glm::vec4& colour,
                 unsigned faces) {
  MeshData box;
  const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    // Bit f selects entry f of n, so that table must keep the order of BoxFace: f = 2 is +y and
    // matches kBoxTop, which is 4.
    if ((faces & (1u << f)) == 0) continue;
    const glm::vec3& normal = n[f];
    // Two axes spanning the face with u x v = normal, so the corners below run counter-clockwise outside.
    glm::vec3 u = std::abs(normal.y) > 0.5f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::vec3 v = glm::cross(normal, u);
    u = glm::cross(v, normal);
    // For the +x face with h = (2, 1, 3), c is (2, 0, 0), du is (0, 1, 0) and dv is (0, 0, 3), so
    // the first corner is (2, -1, -3).
    const glm::vec3 c = normal * h;
    const glm::vec3 du = u * h;
    const glm::vec3 dv = v * h;
    const auto base = static_cast<std::uint32_t>(box.positions.size());
    box.AddVertex(c - du - dv, normal, colour, {0, 0});
    box.AddVertex(c + du - dv, normal, colour, {1, 0});
    box.AddVertex(c + du + dv, normal, colour, {1, 1});
    box.AddVertex(c - du + dv, normal, colour, {0, 1});
    box.AddTriangle(base, base + 1, base + 2);
    box.AddTriangle(base, base + 2, base + 3);
  }
  mesh.Append(box, transform);
}

void AddCylinder(MeshData& mesh, const glm::mat4& transform, float r0, float r1, float y0, float y1, int segments,
                 const glm::vec4& colour, bool caps) {
  MeshData cyl;
  segments = std::max(segments, 3);
  // Tilts the side normals by the taper: radii 2 and 1 over a height of 1 give slope 1, a normal
  // leaning 45 degrees upward. The lower limit on the height avoids dividing by zero.
  const float slope = (r0 - r1) / std::max(y1 - y0, 1e-6f);
  // The extra column repeats the first position with u = 1, so the texture does not run backwards
  // across the last segment. Three segments give 4 columns and 8 vertices.
  for (int i = 0; i <= segments; ++i) {
    const float a = glm::two_pi<float>() * static_cast<float>(i) / segments;
    const float cx = std::cos(a), sz = std::sin(a);
    const glm::vec3 normal = glm::normalize(glm::vec3(cx, slope, sz));
    const float u = static_cast<float>(i) / segments;
    cyl.AddVertex({cx * r0, y0, sz * r0}, normal, colour, {u, 0});
    cyl.AddVertex({cx * r1, y1, sz * r1}, normal, colour, {u, 1});
  }
  for (int i = 0; i < segments; ++i) {
    const auto b = static_cast<std::uint32_t>(i * 2);
    // Outward faces: seen from outside, going round +x toward +z is clockwise, so wind b, b+1, b+2.
    cyl.AddTriangle(b, b + 1, b + 2);
    cyl.AddTriangle(b + 1, b + 3, b + 2);
  }
  if (caps) {
    for (int end = 0; end < 2; ++end) {
      const float y = end == 0 ? y0 : y1;
      const float r = end == 0 ? r0 : r1;
      // An end that narrows to a point has no disc to close.
      if (r <= 1e-6f) continue;
      const glm::vec3 normal(0, end == 0 ? -1.0f : 1.0f, 0);
      const auto centre = cyl.AddVertex({0, y, 0}, normal, colour, {0.5f, 0.5f});
      const auto first = static_cast<std::uint32_t>(cyl.positions.size());
      for (int i = 0; i <= segments; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / segments;
        cyl.AddVertex({std::cos(a) * r, y, std::sin(a) * r}, normal, colour, {0, 0});
      }
      for (int i = 0; i < segments; ++i) {
        const auto a = first + static_cast<std::uint32_t>(i);
        // The same ring order turns the opposite way when seen from the other end, so the two caps
        // need opposite windings.
        if (end == 1)
          cyl.AddTriangle(centre, a + 1, a);
        else
          cyl.AddTriangle(centre, a, a + 1);
      }
    }
  }
  mesh.Append(cyl, transform);
}

void AddTubeBetween(MeshData& mesh, const glm::vec3& a, const glm::vec3& b, float radius, int segments,
                    const glm::vec4& colour, bool caps) {
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  if (len < 1e-6f) return;
  const glm::vec3 y = d / len;
  // A helper nearly parallel to the tube would make the cross product almost zero and impossible
  // to normalise, so steep tubes use the x axis instead.
  const glm::vec3 helper = std::abs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 x = glm::normalize(glm::cross(helper, y));
  const glm::vec3 z = glm::cross(x, y);
  glm::mat4 m(1.0f);
  // The axes are unit length and right-handed, so nothing is stretched or mirrored, and local y
  // from 0 to len runs from a to b.
  m[0] = glm::vec4(x, 0);
  m[1] = glm::vec4(y, 0);
  m[2] = glm::vec4(z, 0);
  m[3] = glm::vec4(a, 1);
  AddCylinder(mesh, m, radius, radius, 0.0f, len, segments, colour, caps);
}

void AddEllipsoid(MeshData& mesh, const glm::mat4& transform, const glm::vec3& radii, int rings, int segments,
                  const glm::vec4& colour, float vMin, float vMax) {
  MeshData e;
  rings = std::max(rings, 2);
  segments = std::max(segments, 3);
  for (int r = 0; r <= rings; ++r) {
    // With vMin 0 and vMax 0.5 the last row has phi = pi / 2, which gives a dome ending at the
    // equator. The cut edge is left open.
    const float v = vMin + (vMax - vMin) * static_cast<float>(r) / rings;
    const float phi = v * glm::pi<float>();
    for (int s = 0; s <= segments; ++s) {
      const float theta = glm::two_pi<float>() * static_cast<float>(s) / segments;
      const glm::vec3 unit(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      const glm::vec3 p = unit * radii;
      // The normal of an ellipsoid is the unit direction divided by the radii.
      glm::vec3 n = unit / radii;
      const float len = glm::length(n);
      n = len > 1e-8f ? n / len : glm::vec3(0, 1, 0);
      e.AddVertex(p, n, colour, {static_cast<float>(s) / segments, v});
    }
  }
  // Each row holds one vertex more than there are segments, because the seam is repeated; adding
  // row to an index gives the vertex directly below it.
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const auto i0 = static_cast<std::uint32_t>(r) * row + static_cast<std::uint32_t>(s);
      const auto i1 = i0 + row;
      e.AddTriangle(i0, i0 + 1, i1);
      e.AddTriangle(i0 + 1, i1 + 1, i1);
    }
  }
  mesh.Append(e, transform);
}

void AddQuad(MeshData& mesh, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
             const glm::vec4& colour) {
  // Only the first three corners set the normal, so it suits both triangles only if p3 lies in the
  // same plane. Corners in a straight line fall back to an upward normal.
  glm::vec3 n = glm::cross(p1 - p0, p2 - p0);
  const float len = glm::length(n);
  n = len > 1e-10f ? n / len : glm::vec3(0, 1, 0);
  const auto a = mesh.AddVertex(p0, n, colour, {0, 0});
  const auto b = mesh.AddVertex(p1, n, colour, {1, 0});
  const auto c = mesh.AddVertex(p2, n, colour, {1, 1});
  const auto d = mesh.AddVertex(p3, n, colour, {0, 1});
  mesh.AddTriangle(a, b, c);
  mesh.AddTriangle(a, c, d);
}

void AddGroundRing(MeshData& mesh, const glm::vec2& centre, float inner, float outer, float a0, float a1, int segments,
                   float y, const glm::vec4& colour) {
  segments = std::max(segments, 1);
  const glm::vec3 up(0, 1, 0);
  // The mesh may already hold other shapes, so the indices below start from here.
  const auto first = static_cast<std::uint32_t>(mesh.positions.size());
  for (int i = 0; i <= segments; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / segments;
    const glm::vec2 dir(std::cos(a), std::sin(a));
    const glm::vec2 pi = centre + dir * inner;
    const glm::vec2 po = centre + dir * outer;
    mesh.AddVertex({pi.x, y, pi.y}, up, colour, {0, 0});
    mesh.AddVertex({po.x, y, po.y}, up, colour, {1, 0});
  }
  for (int i = 0; i < segments; ++i) {
    const auto b = first + static_cast<std::uint32_t>(i * 2);
    // Angles grow from +x toward +z, which seen from above (+y) is clockwise.
    if (a1 >= a0) {
      mesh.AddTriangle(b, b + 2, b + 1);
      mesh.AddTriangle(b + 1, b + 2, b + 3);
    } else {
      // A falling angle sweeps the other way, so the order is reversed to keep the ring facing up.
      mesh.AddTriangle(b, b + 1, b + 2);
      mesh.AddTriangle(b + 1, b + 3, b + 2);
    }
  }
}

void AddGroundLine(MeshData& mesh, const glm::vec2& a, const glm::vec2& b, float width, float y,
                   const glm::vec4& colour) {
  const glm::vec2 d = b - a;
  const float len = glm::length(d);
  if (len < 1e-6f) return;
  // Half the width, at right angles to the line. From (0, 0) to (10, 0) with width 0.12, side is
  // (0, 0.06), so the strip covers z from -0.06 to 0.06.
  const glm::vec2 side = glm::vec2(-d.y, d.x) / len * (width * 0.5f);
  const glm::vec3 p0(a.x - side.x, y, a.y - side.y);
  const glm::vec3 p1(a.x + side.x, y, a.y + side.y);
  const glm::vec3 p2(b.x + side.x, y, b.y + side.y);
  const glm::vec3 p3(b.x - side.x, y, b.y - side.y);
  // Pick the winding that faces up.
  if (glm::cross(p1 - p0, p2 - p0).y >= 0.0f)
    AddQuad(mesh, p0, p1, p2, p3, colour);
  else
    AddQuad(mesh, p0, p3, p2, p1, colour);
}

glm::mat4 Place(const glm::vec3& position, float yaw, const glm::vec3& scale) {
  // The matrices multiply on the right, so a point is scaled first, then turned, then moved. With
  // scale 2, a yaw of 90 degrees and position (5, 0, 0), the point (1, 0, 0) ends at (5, 0, -2).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::rotate(m, yaw, glm::vec3(0, 1, 0));
  return glm::scale(m, scale);
}

}  // namespace zf::render::detail
