/*
 * Tests the generated meshes by their geometry instead of by stored vertex lists. The helpers
 * reduce a mesh to something that can be checked: its signed volume, whether its edges pair up, or
 * points sampled over its surface. The tests build their own meshes and share no state. Several
 * pick out parts by vertex colour, such as the pitch lines, the ball's dark panels and the eyes,
 * so a change of colours can break them without any change of shape.
 */
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "runtime/render/meshgen.h"

namespace zf::render {
namespace {

// Signed volume of a closed triangle mesh: positive when its triangles face outward.
float SignedVolume(const MeshData& m) {
  // Sums the signed tetrahedra between the origin and each triangle; what lies outside the surface
  // cancels out, so a closed mesh may sit anywhere. For a = (1,0,0), b = (0,1,0), c = (0,0,1) the
  // cross product is (1,0,0) and the term is +1/6: counter-clockwise seen from outside counts as
  // positive. The sum is kept in double because many small terms of both signs are added.
  double v = 0.0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const glm::vec3& a = m.positions[m.indices[i]];
    const glm::vec3& b = m.positions[m.indices[i + 1]];
    const glm::vec3& c = m.positions[m.indices[i + 2]];
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return static_cast<float>(v);
}

// True when every edge (by position, since panels have their own vertices) is used by
// exactly two triangles, in opposite directions: the surface has no holes and no flips.
bool IsClosed(const MeshData& m) {
  // Rounds to a grid of 0.0001 units, so vertices that panels duplicate along a seam match despite
  // rounding: 0.30004 and 0.29996 both become 3000.
  const auto key = [](const glm::vec3& p) {
    return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
  };
  std::map<std::pair<decltype(key(glm::vec3())), decltype(key(glm::vec3()))>, int> edges;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    for (int e = 0; e < 3; ++e) {
      const auto a = key(m.positions[m.indices[i + e]]);
      const auto b = key(m.positions[m.indices[i + (e + 1) % 3]]);
      // Triangles may collapse to a line where vertices coincide; such an edge has no length and
      // no partner to look for.
      if (a == b) continue;
      // The pair is ordered, so the two directions of one edge are counted apart.
      ++edges[{a, b}];
    }
  }
  for (const auto& [edge, count] : edges) {
    // Two uses in the same direction mean that a triangle is flipped or doubled; a missing reverse
    // means a hole.
    if (count != 1) return false;
    const auto reverse = edges.find({edge.second, edge.first});
    if (reverse == edges.end() || reverse->second != 1) return false;
  }
  // Without this, a mesh with no edges would pass as closed.
  return !edges.empty();
}

TEST(MeshGenerators, EveryGeneratedMeshIsDrawable) {
  const PitchOptions pitch;
  const GoalMeshes goal = MakeGoal();
  // The point (1, 1.1, 0) appears twice on purpose: a segment of no length has no direction, and
  // the ribbon must still come out with valid normals.
  const std::vector<glm::vec3> trailPoints = {{0, 1, 0}, {0.5f, 1, 0}, {1, 1.1f, 0}, {1, 1.1f, 0}, {1.5f, 1.2f, 0.2f}};
  const std::vector<std::pair<std::string, MeshData>> meshes = {
      {"pitch", MakePitch(pitch)},
      {"borders", MakeBorders(pitch)},
      {"stands", MakeStands(pitch)},
      {"goal frame", goal.frame},
      {"goal net", goal.net},
      {"ball", MakeBall()},
      {"trail", MakeTrailRibbon(trailPoints, {}, {0, 5, 5})},
      {"ground marker", MakeGroundMarker()},
      {"ball arrow", MakeBallArrow()},
      {"screen marker", MakeScreenMarker()},
      {"indicator arrow", MakeIndicatorArrow()},
      {"crosshair", MakeCrosshair()},
      {"label quad", MakeLabelQuad()},
  };
  for (const auto& [name, mesh] : meshes) {
    // ValidateMesh returns an empty string for a good mesh and a description otherwise, so a
    // failure prints what is wrong.
    EXPECT_EQ(ValidateMesh(mesh), "") << name;
  }
  for (const BodyPiece& p : MakeBodyPieces()) EXPECT_EQ(ValidateMesh(p.mesh), "") << BodyPartName(p.part);
  for (std::size_t s = 0; s < kCosmeticSlotCount; ++s) {
    // Relies on the slots being numbered from 0 without gaps up to kCosmeticSlotCount.
    const auto slot = static_cast<CosmeticSlot>(s);
    for (std::string_view v : CosmeticVariants(slot)) {
      for (const BodyPiece& p : MakeCosmeticPieces(slot, v)) EXPECT_EQ(ValidateMesh(p.mesh), "") << v;
    }
  }
}

TEST(MeshGenerators, ValidateMeshReportsBrokenMeshes) {
  MeshData good = MakeGroundMarker();
  MeshData badIndex = good;
  // One past the last vertex, the smallest index that is out of range.
  badIndex.indices.back() = static_cast<std::uint32_t>(good.positions.size());
  MeshData badNormal = good;
  // Points up but has length 2, so only the check for unit length can catch it.
  badNormal.normals[0] = {0, 2, 0};
  MeshData partial = good;
  partial.indices.pop_back();
  MeshData shortColours = good;
  shortColours.colours.pop_back();
  // The broken meshes are copies of this one with a single fault each, so its passing shows that
  // the fault is what gets them rejected.
  EXPECT_EQ(ValidateMesh(good), "");
  EXPECT_NE(ValidateMesh(badIndex), "");
  EXPECT_NE(ValidateMesh(badNormal), "");
  EXPECT_NE(ValidateMesh(partial), "");
  EXPECT_NE(ValidateMesh(shortColours), "");
  EXPECT_NE(ValidateMesh(MeshData{}), "");
}

TEST(MeshGenerators, BallIsAClosedOutwardSphereOfItsRadiusWithBlackAndWhitePanels) {
  const float r = 0.3f;
  const MeshData ball = MakeBall(r);
  EXPECT_TRUE(IsClosed(ball));
  const float sphere = 4.0f / 3.0f * glm::pi<float>() * r * r * r;
  // For r = 0.3 the volume is about 0.1131. Flat triangles cut inside the true sphere, and the 2 %
  // leaves room for that.
  EXPECT_NEAR(SignedVolume(ball), sphere, sphere * 0.02f);
  const Bounds b = ComputeBounds(ball);
  EXPECT_NEAR(b.Size().x, 2 * r, 1e-3f);
  // A classic ball: 12 black pentagons cover about a sixth of the surface.
  int dark = 0, light = 0;
  // Looks at every third vertex and counts vertices, not area, so the limits below are set wide
  // around a sixth (0.167).
  for (std::size_t i = 0; i < ball.colours.size(); i += 3) (ball.colours[i].r < 0.2f ? dark : light) += 1;
  const float darkShare = static_cast<float>(dark) / static_cast<float>(dark + light);
  EXPECT_GT(darkShare, 0.08f);
  EXPECT_LT(darkShare, 0.30f);
}

TEST(MeshGenerators, ClosedPrimitivesFaceOutward) {
  // The body's pieces are built from the same boxes, tubes and ellipsoids; check a few whole ones.
  const auto pieces = MakeCosmeticPieces(CosmeticSlot::Shoes, "Shoes_Classic");
  ASSERT_FALSE(pieces.empty());
  // A positive sum needs the outward triangles to outweigh the rest; it does not prove that the
  // surface is closed.
  EXPECT_GT(SignedVolume(pieces.front().mesh), 0.0f);
  for (const BodyPiece& p : MakeBodyPieces()) EXPECT_GT(SignedVolume(p.mesh), 0.0f) << BodyPartName(p.part);
}

// Points spread over every triangle, edges included, so a surface's extremes are among them.
std::vector<glm::vec3> SurfaceSamples(const MeshData& m, int steps = 8) {
  std::vector<glm::vec3> out;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
    // Steps along the two edges from a. Keeping i + j within steps stays inside the triangle:
    // (0,0) is a, (steps,0) is b and (0,steps) is c. Eight steps give 45 points per triangle.
    for (int i = 0; i <= steps; ++i) {
      for (int j = 0; i + j <= steps; ++j) {
        out.push_back(a + (b - a) * (static_cast<float>(i) / steps) + (c - a) * (static_cast<float>(j) / steps));
      }
    }
  }
  return out;
}

TEST(MeshGenerators, GoalMouthIsExactlyItsWidthAndHeight) {
  for (const GoalOptions options : {GoalOptions{}, GoalOptions{3.5f, 2.0f, 1.0f}}) {
    const GoalMeshes goal = MakeGoal(options);
    // The goal is modelled around the middle of its mouth, so the ground is at y = -hh and the
    // bar's underside at y = hh.
    const float hw = options.mouthWidth / 2, hh = options.mouthHeight / 2, eps = 1e-4f;
    // The frame's surface near the goal line (within a post's thickness of x = 0).
    float innerPost = 1e9f, underBar = 1e9f, ground = 1e9f;
    int inMouth = 0;
    // Sampling the surface, not just the vertices, also finds a long triangle that crosses the
    // mouth with its corners outside it.
    for (const glm::vec3& p : SurfaceSamples(goal.frame)) {
      if (std::abs(p.x) > options.postRadius + eps) continue;
      // The eps shrinks the mouth a little, so faces lying exactly on its sides do not count as
      // inside it.
      const bool withinHeight = p.y > -hh + eps && p.y < hh - eps;
      const bool withinWidth = std::abs(p.z) < hw - eps;
      if (withinHeight && withinWidth) ++inMouth;
      // At heights within the mouth the frame's nearest point to the middle is a post's inner
      // face; likewise, within the width the lowest point is the crossbar's underside.
      if (withinHeight) innerPost = std::min(innerPost, std::abs(p.z));
      if (withinWidth) underBar = std::min(underBar, p.y);
      ground = std::min(ground, p.y);
    }
    EXPECT_EQ(inMouth, 0) << "nothing of the frame is inside the mouth";
    EXPECT_NEAR(innerPost, hw, 1e-4f) << "the posts' inner faces are the mouth's sides";
    EXPECT_NEAR(underBar, hh, 1e-4f) << "the crossbar's underside is the mouth's top";
    EXPECT_NEAR(ground, -hh, 1e-4f) << "the posts stand on the ground";
    // The net lies behind the goal line, up to its depth.
    const Bounds net = ComputeBounds(goal.net);
    EXPECT_GE(net.min.x, -1e-4f);
    EXPECT_NEAR(net.max.x, options.depth, 1e-4f);
    EXPECT_EQ(goal.net.primitive, Primitive::Lines);
  }
}

TEST(MeshGenerators, GoalsStandOnTheGoalLinesWithTheirNetsOutside) {
  const PitchOptions pitch;
  const GoalOptions goal;
  for (bool positive : {true, false}) {
    const glm::mat4 m = GoalPlacement(pitch, positive, goal);
    // In the goal's own space the origin is the middle of the mouth and +x runs into the net, so
    // these two points show both where the goal stands and which way it faces.
    const glm::vec3 mouth(m * glm::vec4(0, 0, 0, 1));
    const glm::vec3 back(m * glm::vec4(goal.depth, 0, 0, 1));
    // A literal, so it pins where the default PitchOptions put the goal lines; changing that
    // default means changing it here.
    const float end = positive ? 22.0f : -22.0f;
    EXPECT_NEAR(mouth.x, end, 1e-4f);
    EXPECT_NEAR(mouth.y, goal.mouthHeight / 2, 1e-4f);
    // Comparing distances from the centre covers both ends: at the negative end the net must run
    // towards smaller x.
    EXPECT_GT(std::abs(back.x), std::abs(mouth.x));
  }
}

TEST(MeshGenerators, PitchCoversItsSizeAndMarksItsLines) {
  PitchOptions p;
  p.length = 40.0f;
  p.width = 20.0f;
  const MeshData mesh = MakePitch(p);
  // Markings: white vertices lifted above the grass. Collect where they are.
  float maxLineX = 0, maxLineZ = 0;
  bool centreCircle = false;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const glm::vec3& q = mesh.positions[i];
    // The lines are recognised by an exact colour match, so the grass must never use lineColour.
    if (mesh.colours[i] != p.lineColour) continue;
    EXPECT_GT(q.y, 0.0f);
    maxLineX = std::max(maxLineX, std::abs(q.x));
    maxLineZ = std::max(maxLineZ, std::abs(q.z));
    const float r = std::hypot(q.x, q.z);
    // Looks for the outer edge of the centre circle's line, which lies half a line width beyond
    // the radius.
    if (std::abs(r - (p.centreCircleRadius + p.lineWidth / 2)) < 1e-3f) centreCircle = true;
  }
  // Half of 40 is 20, and the line is centred on the boundary, so half its width reaches beyond
  // it.
  EXPECT_NEAR(maxLineX, 20.0f + p.lineWidth / 2, 1e-3f);
  EXPECT_NEAR(maxLineZ, 10.0f + p.lineWidth / 2, 1e-3f);
  EXPECT_TRUE(centreCircle);
  const Bounds b = ComputeBounds(mesh);
  EXPECT_GE(b.max.x, 20.0f + p.runOff);
  EXPECT_GE(b.max.z, 10.0f + p.runOff);
  for (const glm::vec3& n : mesh.normals) EXPECT_GT(n.y, 0.99f) << "the ground faces up";
}

TEST(MeshGenerators, BordersAndStandsSurroundThePitchOutsideItsLines) {
  const PitchOptions p;
  const Bounds borders = ComputeBounds(MakeBorders(p));
  const BorderOptions border;
  // The walls stand outside the run-off; their cap overhangs them by 2 cm.
  EXPECT_NEAR(borders.min.x, -(p.length / 2 + p.runOff + border.thickness + 0.02f), 1e-3f);
  EXPECT_GT(borders.max.y, 0.3f);
  const MeshData stands = MakeStands(p);
  for (const glm::vec3& q : stands.positions) {
    // Beyond the run-off in one direction is enough: a stand behind a goal may well have z = 0.
    const bool outside = std::abs(q.x) > p.length / 2 + p.runOff || std::abs(q.z) > p.width / 2 + p.runOff;
    ASSERT_TRUE(outside) << "stand geometry on the pitch at " << q.x << ", " << q.z;
  }
  // The same seed builds the same crowd; another seed a different one.
  StandOptions other;
  other.seed = 99;
  // Builds the stands a second time, so crowd colours drawn from anything but the seed would show
  // up here.
  EXPECT_EQ(MakeStands(p).colours, stands.colours);
  EXPECT_NE(MakeStands(p, other).colours, stands.colours);
}

TEST(MeshGenerators, TrailRibbonNarrowsAndFadesFromHeadToTail) {
  const std::vector<glm::vec3> points = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
  TrailStyle style;
  style.headWidth = 0.4f;
  style.tailWidth = 0.0f;
  const MeshData ribbon = MakeTrailRibbon(points, style, {1.5f, 1.0f, 10.0f});
  // Each of the four points gives two vertices, one per side, in order from the head: 0 and 1 are
  // the head's, 6 and 7 the tail's.
  ASSERT_EQ(ribbon.positions.size(), 8u);
  EXPECT_NEAR(glm::distance(ribbon.positions[0], ribbon.positions[1]), 0.4f, 1e-4f);
  EXPECT_NEAR(glm::distance(ribbon.positions[6], ribbon.positions[7]), 0.0f, 1e-4f);
  EXPECT_GT(ribbon.colours[0].a, ribbon.colours[6].a);
  // Facing a viewer straight in front (+z), the ribbon spreads vertically.
  EXPECT_NEAR(std::abs(ribbon.positions[0].y - ribbon.positions[1].y), 0.4f, 1e-4f);
  // One point makes no segment, so the result is an empty mesh and not a degenerate one.
  EXPECT_TRUE(MakeTrailRibbon(std::vector<glm::vec3>{{0, 0, 0}}, style, {0, 0, 5}).Empty());
}

TEST(MeshGenerators, AppendWithAMirrorKeepsTrianglesFacingOut) {
  const MeshData head = MakeBodyPieces().front().mesh;
  MeshData mirrored;
  // Scaling x by -1 reverses the winding of every triangle. Append has to turn them back, or the
  // volume below would come out with the opposite sign.
  mirrored.Append(head, glm::scale(glm::mat4(1.0f), {-1.0f, 1.0f, 1.0f}));
  EXPECT_GT(SignedVolume(head), 0.0f);
  EXPECT_NEAR(SignedVolume(mirrored), SignedVolume(head), 1e-6f);
}

TEST(Cosmetics, EverySlotHasAtLeastThreeVariantsNamedAfterIt) {
  std::set<std::string_view> all;
  for (std::size_t s = 0; s < kCosmeticSlotCount; ++s) {
    const auto slot = static_cast<CosmeticSlot>(s);
    const auto variants = CosmeticVariants(slot);
    EXPECT_GE(variants.size(), 3u) << CosmeticSlotName(slot);
    EXPECT_EQ(DefaultCosmetic(slot), variants.front());
    for (std::string_view v : variants) {
      // The name must begin with the slot's name and an underscore: for "Hair" the first five
      // characters are "Hair_".
      EXPECT_EQ(v.substr(0, CosmeticSlotName(slot).size() + 1), std::string(CosmeticSlotName(slot)) + "_");
      // The set spans the slots, so a name must be unique among all variants and not just within
      // its own slot.
      EXPECT_TRUE(all.insert(v).second) << "duplicate name " << v;
    }
    EXPECT_EQ(CosmeticSlotFromName(CosmeticSlotName(slot)), slot);
  }
  EXPECT_EQ(CosmeticVariants("Hair").size(), CosmeticVariants(CosmeticSlot::Hair).size());
  EXPECT_TRUE(CosmeticVariants("hair").empty()) << "type names are case-sensitive";
  EXPECT_FALSE(CosmeticSlotFromName("Hat").has_value());
}

TEST(Cosmetics, VariantsLookDifferentAndAnUnknownNameGivesTheDefault) {
  // A variant's look: its shape and its pattern of shades.
  const auto look = [](const std::vector<BodyPiece>& pieces) {
    // Flattens the pieces into a list of numbers. The weights 1, 2 and 3 keep the axes apart:
    // (0.1, 0.2, 0) gives 0.5 but (0.2, 0.1, 0) gives 0.4. Red alone stands for the shade, so
    // variants that differ only in green or blue would count as the same.
    std::vector<float> sig;
    for (const auto& p : pieces) {
      sig.push_back(static_cast<float>(p.part));
      for (std::size_t i = 0; i < p.mesh.positions.size(); ++i) {
        sig.push_back(p.mesh.positions[i].x + 2.0f * p.mesh.positions[i].y + 3.0f * p.mesh.positions[i].z);
        sig.push_back(p.mesh.colours[i].r);
      }
    }
    return sig;
  };
  for (std::size_t s = 0; s < kCosmeticSlotCount; ++s) {
    const auto slot = static_cast<CosmeticSlot>(s);
    std::set<std::vector<float>> looks;
    for (std::string_view v : CosmeticVariants(slot)) looks.insert(look(MakeCosmeticPieces(slot, v)));
    // Equal looks merge in the set, so its size falls short as soon as two variants match. A
    // variant without pieces has an empty look, which means a slot can have only one of those.
    EXPECT_EQ(looks.size(), CosmeticVariants(slot).size()) << CosmeticSlotName(slot) << " variants should all differ";
    EXPECT_EQ(look(MakeCosmeticPieces(slot, "NoSuchThing")), look(MakeCosmeticPieces(slot, DefaultCosmetic(slot))));
  }
  // No pieces is a proper result for these names, so callers cannot take an empty list to mean an
  // unknown variant.
  EXPECT_TRUE(MakeCosmeticPieces(CosmeticSlot::Hair, "Hair_Bald").empty());
  EXPECT_TRUE(MakeCosmeticPieces(CosmeticSlot::Beard, "Beard_None").empty());
}

}  // namespace
}  // namespace zf::render

namespace zf::render {
namespace {

// The eyes are set into the face: no vertex of theirs stands more than a few millimetres out of
// the head's surface (they were blocks sticking out past the head).
TEST(MeshGenerators, TheEyesLieOnTheHeadNotOutOfIt) {
  // These and the factors below restate the head's shape from the generator; they must be changed
  // together with it.
  constexpr float kHeadCentre = 0.15f, kHeadRadius = 0.125f;
  const float rx = kHeadRadius * 0.92f, ry = kHeadRadius * 1.05f, rz = kHeadRadius;
  int eyeVertices = 0;
  for (const BodyPiece& piece : MakeBodyPieces()) {
    if (piece.part != BodyPart::Head) continue;
    for (size_t i = 0; i < piece.mesh.positions.size(); ++i) {
      const glm::vec4& c = piece.mesh.colours[i];
      if (c.r > 0.2f) continue;  // the eyes are the head's only dark vertices
      ++eyeVertices;
      // Moves the vertex into coordinates around the head's centre, where the ellipsoid's equation
      // applies.
      const glm::vec3 p = piece.mesh.positions[i] - glm::vec3(0.0f, kHeadCentre, 0.0f);
      // The distance out of the head's ellipsoid, in metres, near enough for a small step.
      const float out = (std::sqrt(p.x * p.x / (rx * rx) + p.y * p.y / (ry * ry) + p.z * p.z / (rz * rz)) - 1.0f) * rx;
      // A vertex at (0, 0, 0.128) gives (0.128 / 0.125 - 1) * 0.115, about 0.0028, and passes; at
      // z = 0.131 it gives about 0.0055 and fails. Vertices inside the head come out negative and
      // pass.
      EXPECT_LT(out, 0.004f) << "an eye vertex at " << p.x << ", " << p.y << ", " << p.z;
    }
  }
  // Guards against an empty check: if the eyes were recoloured above the 0.2 limit, the loop would
  // test nothing.
  EXPECT_GT(eyeVertices, 0) << "the head has its eyes";
}

}  // namespace
}  // namespace zf::render
