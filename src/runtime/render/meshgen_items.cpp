// The ball, its trail and markers, and the flat HUD shapes.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "runtime/render/mesh_build.h"
#include "runtime/render/meshgen.h"

namespace zf::render {
namespace {

// A triangle facing `facing` whichever order its corners come in.
void AddFacingTriangle(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, const glm::vec3& facing,
                       const glm::vec4& colour) {
  // A negative dot product means the corners run the wrong way round, and swapping two of them
  // turns the triangle over. The head of MakeBallArrow is such a case: its corners give a normal
  // along -y, so b and c are swapped to face up. A triangle without area gives 0 and is left as it
  // is.
  if (glm::dot(glm::cross(b - a, c - a), facing) < 0.0f) std::swap(b, c);
  // `facing` is stored as the normal unchanged, so callers must pass a unit vector.
  const auto ia = mesh.AddVertex(a, facing, colour);
  const auto ib = mesh.AddVertex(b, facing, colour);
  const auto ic = mesh.AddVertex(c, facing, colour);
  mesh.AddTriangle(ia, ib, ic);
}

void AddFacingQuad(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, const glm::vec3& facing,
                   const glm::vec4& colour) {
  // The corners must follow the outline in order, either way round, because the quad is split
  // along a-c. Each half then sorts out its own direction.
  AddFacingTriangle(mesh, a, b, c, facing, colour);
  AddFacingTriangle(mesh, a, c, d, facing, colour);
}

// A flat 2D ring in the XY plane facing +z.
void AddFlatRing(MeshData& mesh, float inner, float outer, int segments, const glm::vec4& colour) {
  const glm::vec3 n(0, 0, 1);
  for (int i = 0; i < segments; ++i) {
    const float a0 = glm::two_pi<float>() * static_cast<float>(i) / segments;
    const float a1 = glm::two_pi<float>() * static_cast<float>(i + 1) / segments;
    const glm::vec3 d0(std::cos(a0), std::sin(a0), 0.0f), d1(std::cos(a1), std::sin(a1), 0.0f);
    // With `inner` at 0 the ring becomes a disc: a and d both fall on the centre, so the second
    // triangle of the quad has no area and the first fills the slice.
    AddFacingQuad(mesh, d0 * inner, d0 * outer, d1 * outer, d1 * inner, n, colour);
  }
}

// Subdivided icosahedron faces on the unit sphere.
std::vector<std::array<glm::vec3, 3>> IcosphereFaces(int subdivisions) {
  // The golden ratio, about 1.618. The twelve corners of an icosahedron are the points (±1, ±t, 0)
  // and their cyclic shifts.
  const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
  std::vector<glm::vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (auto& p : v) p = glm::normalize(p);
  // Each face lists its corners counter-clockwise seen from outside. MakeBall adds these triangles
  // without checking their direction, so the order within a row matters.
  const int f[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  std::vector<std::array<glm::vec3, 3>> faces;
  for (const auto& tri : f) faces.push_back({v[tri[0]], v[tri[1]], v[tri[2]]});
  // Each pass turns a face into four, giving 20 * 4^s faces; with 0 the plain icosahedron comes
  // back.
  for (int s = 0; s < subdivisions; ++s) {
    std::vector<std::array<glm::vec3, 3>> next;
    next.reserve(faces.size() * 4);
    for (const auto& tri : faces) {
      // Normalizing the sum of two corners gives the edge's midpoint pushed out onto the sphere.
      // Both faces at an edge compute the same point, so no cracks open.
      const glm::vec3 ab = glm::normalize(tri[0] + tri[1]);
      const glm::vec3 bc = glm::normalize(tri[1] + tri[2]);
      const glm::vec3 ca = glm::normalize(tri[2] + tri[0]);
      // Three corner triangles and the middle one, all in the parent's direction, so the faces
      // still point outward after any number of passes.
      next.push_back({tri[0], ab, ca});
      next.push_back({ab, tri[1], bc});
      next.push_back({ca, bc, tri[2]});
      next.push_back({ab, bc, ca});
    }
    faces = std::move(next);
  }
  return faces;
}

}  // namespace

// Colours an icosphere triangle by triangle: each takes the panel under its centre, so the panel
// edges follow the triangles and get smoother with more subdivisions.
MeshData MakeBall(float radius, int subdivisions) {
  // The classic ball is a truncated icosahedron: 12 pentagons centred on the icosahedron's
  // vertices and 20 hexagons centred on its faces. A point of the sphere belongs to the panel
  // whose plane its ray meets first, i.e. the largest dot(p, n) / (distance of that plane).
  const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
  std::vector<glm::vec3> pentagons = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (auto& p : pentagons) p = glm::normalize(p);
  std::vector<glm::vec3> hexagons;
  // The unsplit faces give the hexagon directions, one per face.
  for (const auto& face : IcosphereFaces(0)) hexagons.push_back(glm::normalize(face[0] + face[1] + face[2]));
  constexpr float kPentagonPlane = 2.32744f;  // face distances of a truncated icosahedron of unit edge
  constexpr float kHexagonPlane = 2.26728f;
  constexpr float kSeam = 0.012f;
  const glm::vec4 black(0.08f, 0.08f, 0.09f, 1.0f), white(0.96f, 0.96f, 0.96f, 1.0f), seam(0.55f, 0.55f, 0.58f, 1.0f);

  MeshData mesh;
  // 1 to 6 passes mean 80 to 81920 triangles. At 0 each triangle's centre would fall exactly on a
  // hexagon's centre, and the ball would have no black panels.
  for (const auto& tri : IcosphereFaces(std::clamp(subdivisions, 1, 6))) {
    const glm::vec3 c = glm::normalize(tri[0] + tri[1] + tri[2]);
    float best = -1e9f, second = -1e9f;
    bool bestIsPentagon = false;
    const auto consider = [&](const glm::vec3& n, float plane, bool pentagon) {
      // Dividing by the plane's distance makes the two panel kinds comparable. At a pentagon's
      // centre the pentagon scores 1 / 2.32744 = 0.430 and the nearest hexagon about 0.7947 /
      // 2.26728 = 0.350, so the pentagon wins.
      const float score = glm::dot(c, n) / plane;
      if (score > best) {
        // The old best has to move down before it is overwritten, or the runner-up needed for the
        // seam test would be lost.
        second = best;
        best = score;
        bestIsPentagon = pentagon;
      } else if (score > second) {
        second = score;
      }
    };
    for (const auto& n : pentagons) consider(n, kPentagonPlane, true);
    for (const auto& n : hexagons) consider(n, kHexagonPlane, false);
    // Near an edge two panels score almost the same, so a lead under 1.2 percent of the best score
    // counts as seam. This test comes first and overrides both panel colours.
    const glm::vec4 colour = (best - second) < kSeam * best ? seam : (bestIsPentagon ? black : white);
    // Vertices are not shared between triangles, so each keeps one flat colour. The point on the
    // unit sphere doubles as the normal, which shades the ball round.
    const auto a = mesh.AddVertex(tri[0] * radius, tri[0], colour);
    const auto b = mesh.AddVertex(tri[1] * radius, tri[1], colour);
    const auto d = mesh.AddVertex(tri[2] * radius, tri[2], colour);
    mesh.AddTriangle(a, b, d);
  }
  return mesh;
}

// Builds a strip that turns its flat side to `viewer`, with points[0] as the head and the last
// point as the tail. The result depends on the viewer's position, so it has to be rebuilt when
// that moves.
MeshData MakeTrailRibbon(std::span<const glm::vec3> points, const TrailStyle& style, const glm::vec3& viewer) {
  MeshData mesh;
  // One point has no direction, and n - 1 would be 0 in the division below.
  if (points.size() < 2) return mesh;
  const std::size_t n = points.size();
  // Stands in until a point yields a usable side, for instance when the first two points coincide.
  glm::vec3 lastSide(1, 0, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // The direction comes from the neighbours on both sides; at either end the point itself
    // replaces the missing one.
    const glm::vec3 prev = points[i == 0 ? 0 : i - 1];
    const glm::vec3 next = points[i + 1 < n ? i + 1 : n - 1];
    glm::vec3 tangent = prev - next;
    glm::vec3 toViewer = viewer - points[i];
    const float tv = glm::length(toViewer);
    // A viewer right at the point gives no direction, so up is used instead of dividing by zero.
    toViewer = tv > 1e-6f ? toViewer / tv : glm::vec3(0, 1, 0);
    glm::vec3 side = glm::cross(tangent, toViewer);
    const float len = glm::length(side);
    // A point that repeats its neighbour keeps the last side, so the ribbon never pinches to NaN.
    side = len > 1e-6f ? side / len : lastSide;
    lastSide = side;
    // Runs from 0 at the head to 1 at the tail by index, not by distance. With five points the
    // third has k = 0.5 even if the points are unevenly spaced.
    const float k = static_cast<float>(i) / static_cast<float>(n - 1);
    // Halved because the width is laid out to both sides of the point.
    const float w = (style.headWidth + (style.tailWidth - style.headWidth) * k) * 0.5f;
    const glm::vec4 colour = style.headColour + (style.tailColour - style.headColour) * k;
    mesh.AddVertex(points[i] - side * w, toViewer, colour, {0.0f, k});
    mesh.AddVertex(points[i] + side * w, toViewer, colour, {1.0f, k});
  }
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    // Point i owns vertices 2i and 2i + 1, so b to b + 3 are the four corners between it and the
    // next point. The loop above must add exactly two per point.
    const std::uint32_t b = i * 2;
    mesh.AddTriangle(b, b + 1, b + 3);
    mesh.AddTriangle(b, b + 3, b + 2);
  }
  return mesh;
}

MeshData MakeGroundMarker(float innerRadius, float outerRadius, const glm::vec4& colour, int segments) {
  MeshData mesh;
  // Fewer than eight segments are raised to eight, so a small or negative count still gives a
  // closed ring.
  detail::AddGroundRing(mesh, {0.0f, 0.0f}, innerRadius, outerRadius, 0.0f, glm::two_pi<float>(), std::max(segments, 8),
                        0.0f, colour);
  return mesh;
}

MeshData MakeBallArrow(float length, float width, const glm::vec4& colour) {
  MeshData mesh;
  const glm::vec3 up(0, 1, 0);
  // The arrow starts at the origin and points along +z. With length 1 and width 0.5, the shaft is
  // 0.18 wide and ends at 0.55, where a head 0.5 wide runs on to the tip at 1.
  const float shaft = length * 0.55f;
  const float hs = width * 0.18f;
  const float hh = width * 0.5f;
  AddFacingQuad(mesh, {-hs, 0, 0}, {hs, 0, 0}, {hs, 0, shaft}, {-hs, 0, shaft}, up, colour);
  AddFacingTriangle(mesh, {-hh, 0, shaft}, {hh, 0, shaft}, {0, 0, length}, up, colour);
  return mesh;
}

MeshData MakeScreenMarker(const glm::vec4& colour) {
  MeshData mesh;
  const glm::vec3 n(0, 0, 1);
  // Two halves of an arrowhead whose tip is the origin, so placing the mesh puts the tip on the
  // target. The inner corner at 0.7 makes the notch between the wings at height 1.
  AddFacingTriangle(mesh, {0, 0, 0}, {0.5f, 1, 0}, {0, 0.7f, 0}, n, colour);
  AddFacingTriangle(mesh, {0, 0, 0}, {0, 0.7f, 0}, {-0.5f, 1, 0}, n, colour);
  return mesh;
}

MeshData MakeIndicatorArrow(const glm::vec4& colour) {
  MeshData mesh;
  const glm::vec3 n(0, 0, 1);
  // Spans -0.5 to 0.5 in x and points along +x, centred on the origin, so turning it about z keeps
  // it in place.
  AddFacingQuad(mesh, {-0.5f, -0.12f, 0}, {0.1f, -0.12f, 0}, {0.1f, 0.12f, 0}, {-0.5f, 0.12f, 0}, n, colour);
  AddFacingTriangle(mesh, {0.1f, -0.35f, 0}, {0.5f, 0, 0}, {0.1f, 0.35f, 0}, n, colour);
  return mesh;
}

MeshData MakeCrosshair(float thickness, const glm::vec4& colour) {
  MeshData mesh;
  const glm::vec3 n(0, 0, 1);
  AddFlatRing(mesh, 1.0f - thickness, 1.0f, 40, colour);
  const float h = thickness * 0.5f;
  for (int i = 0; i < 4; ++i) {
    const float a = glm::half_pi<float>() * static_cast<float>(i);
    // `s` is `d` turned by a quarter, which gives each tick its thickness across its own
    // direction.
    const glm::vec3 d(std::cos(a), std::sin(a), 0.0f), s(-d.y, d.x, 0.0f);
    // The ticks run from 0.55 to 1.3 and so cross the ring, whose outer radius is 1.
    AddFacingQuad(mesh, d * 0.55f - s * h, d * 1.3f - s * h, d * 1.3f + s * h, d * 0.55f + s * h, n, colour);
  }
  AddFlatRing(mesh, 0.0f, thickness, 12, colour);
  return mesh;
}

MeshData MakeLabelQuad(float width, float height, float cornerRadius, const glm::vec4& colour) {
  MeshData mesh;
  const glm::vec3 n(0, 0, 1);
  const float hw = width * 0.5f, hh = height * 0.5f;
  // The radius is held to half the shorter side, or the corner centres would cross over. A 2 by 1
  // label with radius 0.8 gets 0.5, which makes its ends half circles.
  const float r = std::clamp(cornerRadius, 0.0f, std::min(hw, hh));
  // Outline counter-clockwise, four rounded corners of six steps each, as a fan round the centre.
  std::vector<glm::vec3> outline;
  const glm::vec2 centres[4] = {{hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}, {hw - r, -hh + r}};
  for (int c = 0; c < 4; ++c) {
    // Both ends of each arc are included, giving 7 points per corner and 28 in all. The straight
    // sides arise between the last point of one corner and the first of the next.
    for (int s = 0; s <= 6; ++s) {
      // Corner c starts at c quarter turns, so the order of `centres` must stay counter-clockwise
      // from the top right.
      const float a = glm::half_pi<float>() * (static_cast<float>(c) + static_cast<float>(s) / 6.0f);
      outline.emplace_back(centres[c].x + std::cos(a) * r, centres[c].y + std::sin(a) * r, 0.0f);
    }
  }
  const auto centre = mesh.AddVertex({0, 0, 0}, n, colour, {0.5f, 0.5f});
  const auto first = static_cast<std::uint32_t>(mesh.positions.size());
  // Texture coordinates run from 0 to 1 across the label, which needs a width and height other
  // than zero.
  for (const auto& p : outline) mesh.AddVertex(p, n, colour, {p.x / width + 0.5f, p.y / height + 0.5f});
  const auto count = static_cast<std::uint32_t>(outline.size());
  // The modulo closes the fan: after the last outline point, i = 27, comes point 0 again.
  for (std::uint32_t i = 0; i < count; ++i) mesh.AddTriangle(centre, first + i, first + (i + 1) % count);
  return mesh;
}

}  // namespace zf::render
