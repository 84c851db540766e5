// The pitch, its borders, the stands and the goals.
#include <cmath>
#include <random>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "runtime/render/mesh_build.h"
#include "runtime/render/meshgen.h"

namespace zf::render {
namespace {

using detail::AddBox;
using detail::AddBoxFaces;
using detail::AddGroundLine;
using detail::AddGroundRing;
using detail::AddQuad;
using detail::AddTubeBetween;

constexpr float kLineLift = 0.01f;  // markings sit just above the grass so they never fight its depth
constexpr float kPi = glm::pi<float>();

// An up-facing rectangle on the ground from (x0, z0) to (x1, z1).
void AddGroundRect(MeshData& mesh, float x0, float z0, float x1, float z1, float y, const glm::vec4& colour) {
  AddQuad(mesh, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, colour);
}

// The penalty area, goal area, spot and arc of one end; `sign` is +1 for the +x end.
void AddEndMarkings(MeshData& mesh, const PitchOptions& p, float sign) {
  const float hl = p.length * 0.5f;
  const float lw = p.lineWidth;
  const float y = kLineLift;
  const auto box = [&](float depth, float width) {
    const float xIn = sign * (hl - depth);
    const float xOut = sign * hl;
    const float hz = width * 0.5f;
    AddGroundLine(mesh, {xIn, -hz - lw * 0.5f}, {xIn, hz + lw * 0.5f}, lw, y, p.lineColour);
    AddGroundLine(mesh, {xIn, -hz}, {xOut, -hz}, lw, y, p.lineColour);
    AddGroundLine(mesh, {xIn, hz}, {xOut, hz}, lw, y, p.lineColour);
  };
  box(p.penaltyAreaDepth, p.penaltyAreaWidth);
  box(p.goalAreaDepth, p.goalAreaWidth);
  const glm::vec2 spot(sign * (hl - p.penaltySpotDistance), 0.0f);
  AddGroundRing(mesh, spot, 0.0f, p.centreSpotRadius, 0.0f, glm::two_pi<float>(), 16, y, p.lineColour);
  // The arc is the part of the spot's circle that lies outside the penalty area.
  const float inside = p.penaltyAreaDepth - p.penaltySpotDistance;
  if (p.penaltyArcRadius > inside && inside >= 0.0f) {
    const float half = std::acos(inside / p.penaltyArcRadius);  // half-angle of the arc, measured toward the centre
    const float towardCentre = sign > 0.0f ? kPi : 0.0f;
    AddGroundRing(mesh, spot, p.penaltyArcRadius - lw * 0.5f, p.penaltyArcRadius + lw * 0.5f, towardCentre - half,
                  towardCentre + half, 24, y, p.lineColour);
  }
}

}  // namespace

MeshData MakePitch(const PitchOptions& p) {
  MeshData mesh;
  const float hl = p.length * 0.5f;
  const float hw = p.width * 0.5f;
  const float gx = hl + p.runOff;
  const float gz = hw + p.runOff;

  // Mowing stripes over the whole grass, including the run-off.
  const int stripes = std::max(p.stripes, 1);
  for (int i = 0; i < stripes; ++i) {
    const float x0 = -gx + 2.0f * gx * static_cast<float>(i) / stripes;
    const float x1 = -gx + 2.0f * gx * static_cast<float>(i + 1) / stripes;
    AddGroundRect(mesh, x0, -gz, x1, gz, 0.0f, (i % 2 == 0) ? p.grassLight : p.grassDark);
  }
  // The darker ground outside, under the borders and stands.
  const float ox = gx + p.surround;
  const float oz = gz + p.surround;
  AddGroundRect(mesh, -ox, gz, ox, oz, 0.0f, p.surroundColour);
  AddGroundRect(mesh, -ox, -oz, ox, -gz, 0.0f, p.surroundColour);
  AddGroundRect(mesh, gx, -gz, ox, gz, 0.0f, p.surroundColour);
  AddGroundRect(mesh, -ox, -gz, -gx, gz, 0.0f, p.surroundColour);

  const float lw = p.lineWidth;
  const float y = kLineLift;
  // Touch lines and goal lines, extended by half a line width so the corners close.
  AddGroundLine(mesh, {-hl - lw * 0.5f, -hw}, {hl + lw * 0.5f, -hw}, lw, y, p.lineColour);
  AddGroundLine(mesh, {-hl - lw * 0.5f, hw}, {hl + lw * 0.5f, hw}, lw, y, p.lineColour);
  AddGroundLine(mesh, {-hl, -hw}, {-hl, hw}, lw, y, p.lineColour);
  AddGroundLine(mesh, {hl, -hw}, {hl, hw}, lw, y, p.lineColour);
  // Halfway line, centre circle and spot.
  AddGroundLine(mesh, {0.0f, -hw}, {0.0f, hw}, lw, y, p.lineColour);
  AddGroundRing(mesh, {0.0f, 0.0f}, p.centreCircleRadius - lw * 0.5f, p.centreCircleRadius + lw * 0.5f, 0.0f,
                glm::two_pi<float>(), 64, y, p.lineColour);
  AddGroundRing(mesh, {0.0f, 0.0f}, 0.0f, p.centreSpotRadius, 0.0f, glm::two_pi<float>(), 16, y, p.lineColour);
  AddEndMarkings(mesh, p, 1.0f);
  AddEndMarkings(mesh, p, -1.0f);
  // Corner arcs, each a quarter circle reaching into the pitch.
  const float r = p.cornerArcRadius;
  const struct {
    float x, z, a0;
  } corners[] = {{hl, hw, kPi}, {-hl, hw, 1.5f * kPi}, {-hl, -hw, 0.0f}, {hl, -hw, 0.5f * kPi}};
  for (const auto& c : corners) {
    AddGroundRing(mesh, {c.x, c.z}, r - lw * 0.5f, r + lw * 0.5f, c.a0, c.a0 + 0.5f * kPi, 8, y, p.lineColour);
  }
  return mesh;
}

MeshData MakeBorders(const PitchOptions& p, const BorderOptions& b) {
  MeshData mesh;
  const float bx = p.length * 0.5f + p.runOff;
  const float bz = p.width * 0.5f + p.runOff;
  const float t = b.thickness;
  // One wall from `from` to `to` (x, z) whose inner face is on that line, `outward` pointing away.
  const auto wall = [&](glm::vec2 from, glm::vec2 to, glm::vec2 outward) {
    const glm::vec2 d = to - from;
    const float len = glm::length(d);
    const int panels = std::max(1, static_cast<int>(std::round(len / b.panelLength)));
    const glm::vec2 dir = d / len;
    const float yaw = std::atan2(dir.y, dir.x);
    for (int i = 0; i < panels; ++i) {
      const float s0 = len * static_cast<float>(i) / panels;
      const float s1 = len * static_cast<float>(i + 1) / panels;
      const glm::vec2 c = from + dir * ((s0 + s1) * 0.5f) + outward * (t * 0.5f);
      // Place() turns about y by +yaw, which carries local +x to (cos, -sin) in (x, z); use -yaw.
      const glm::mat4 m = detail::Place({c.x, b.height * 0.5f, c.y}, -yaw);
      AddBox(mesh, m, {(s1 - s0) * 0.5f, b.height * 0.5f, t * 0.5f}, (i % 2 == 0) ? b.panelA : b.panelB);
    }
    const glm::vec2 c = (from + to) * 0.5f + outward * (t * 0.5f);
    AddBox(mesh, detail::Place({c.x, b.height + 0.02f, c.y}, -yaw), {len * 0.5f + t, 0.02f, t * 0.5f + 0.02f},
           b.capColour);
  };
  wall({-bx, bz}, {bx, bz}, {0.0f, 1.0f});
  wall({-bx, -bz}, {bx, -bz}, {0.0f, -1.0f});
  wall({bx, -bz}, {bx, bz}, {1.0f, 0.0f});
  wall({-bx, -bz}, {-bx, bz}, {-1.0f, 0.0f});
  return mesh;
}

namespace {

// Seen from the pitch, a stand never shows what faces away from it (+z) or down onto a step.
constexpr unsigned kStandFaces = detail::kBoxAll & ~(detail::kBoxBack | detail::kBoxBottom);

// One stand in its own frame: it runs along x over `length`, its front at z = 0, rising toward +z.
MeshData MakeStand(float length, const StandOptions& s, std::mt19937& rng) {
  MeshData mesh;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const glm::vec4 shirts[] = {{0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.30f, 0.85f, 1}, {0.92f, 0.92f, 0.92f, 1},
                              {0.95f, 0.80f, 0.20f, 1}, {0.20f, 0.20f, 0.22f, 1}, {0.30f, 0.65f, 0.35f, 1},
                              {0.85f, 0.45f, 0.15f, 1}};
  const glm::vec4 skins[] = {
      {0.96f, 0.80f, 0.66f, 1}, {0.80f, 0.60f, 0.45f, 1}, {0.55f, 0.38f, 0.26f, 1}, {0.38f, 0.26f, 0.18f, 1}};
  const float hl = length * 0.5f;
  for (int row = 0; row < s.rows; ++row) {
    const float z0 = s.rowDepth * static_cast<float>(row);
    const float top = s.rowHeight * static_cast<float>(row + 1);
    const glm::vec4 shade = s.concrete * (row % 2 == 0 ? 1.0f : 0.9f);
    AddBoxFaces(mesh, detail::Place({0.0f, top * 0.5f, z0 + s.rowDepth * 0.5f}), {hl, top * 0.5f, s.rowDepth * 0.5f},
                glm::vec4(glm::vec3(shade), 1.0f), kStandFaces);
    const int seats = static_cast<int>(length / s.seatSpacing);
    for (int i = 0; i < seats; ++i) {
      if (unit(rng) > s.crowdDensity) continue;
      const float x = -hl + s.seatSpacing * (static_cast<float>(i) + 0.5f) + (unit(rng) - 0.5f) * 0.12f;
      const float z = z0 + s.rowDepth * 0.55f;
      const float bodyH = 0.40f + unit(rng) * 0.12f;
      const glm::vec4 shirt = shirts[static_cast<std::size_t>(unit(rng) * 6.999f)];
      const glm::vec4 skin = skins[static_cast<std::size_t>(unit(rng) * 3.999f)];
      AddBoxFaces(mesh, detail::Place({x, top + bodyH * 0.5f, z}), {0.17f, bodyH * 0.5f, 0.12f}, shirt, kStandFaces);
      AddBoxFaces(mesh, detail::Place({x, top + bodyH + 0.10f, z}), {0.09f, 0.10f, 0.09f}, skin, kStandFaces);
    }
  }
  // The back wall above the last step.
  const float depth = s.rowDepth * static_cast<float>(s.rows);
  const float wallH = s.rowHeight * static_cast<float>(s.rows) + 1.4f;
  AddBoxFaces(mesh, detail::Place({0.0f, wallH * 0.5f, depth + 0.15f}), {hl, wallH * 0.5f, 0.15f},
              glm::vec4(glm::vec3(s.concrete) * 0.75f, 1.0f), kStandFaces);
  return mesh;
}

}  // namespace

MeshData MakeStands(const PitchOptions& p, const StandOptions& s) {
  MeshData mesh;
  std::mt19937 rng(s.seed);
  const BorderOptions border;
  const float front = border.thickness + s.gap;
  const float xb = p.length * 0.5f + p.runOff + border.thickness;
  const float zb = p.width * 0.5f + p.runOff + border.thickness;
  const MeshData side = MakeStand(2.0f * xb, s, rng);
  const MeshData end = MakeStand(2.0f * zb, s, rng);
  const float halfPi = 0.5f * kPi;
  mesh.Append(side, detail::Place({0.0f, 0.0f, zb - border.thickness + front}, 0.0f));
  mesh.Append(side, detail::Place({0.0f, 0.0f, -(zb - border.thickness + front)}, kPi));
  mesh.Append(end, detail::Place({xb - border.thickness + front, 0.0f, 0.0f}, halfPi));
  mesh.Append(end, detail::Place({-(xb - border.thickness + front), 0.0f, 0.0f}, -halfPi));
  return mesh;
}

GoalMeshes MakeGoal(const GoalOptions& g) {
  GoalMeshes out;
  const float hw = g.mouthWidth * 0.5f;
  const float hh = g.mouthHeight * 0.5f;
  const float r = g.postRadius;
  const float zp = hw + r;    // post centres: their inner faces are the mouth's edges
  const float yTop = hh + r;  // crossbar centre: its underside is the mouth's top
  const float yGround = -hh;  // the ground, in the goal's frame
  const float roof = g.depth * 0.4f;
  constexpr int kSegments = 12;  // a multiple of four, so the tubes reach their extreme points exactly
  MeshData& f = out.frame;
  for (float side : {-1.0f, 1.0f}) {
    AddTubeBetween(f, {0.0f, yGround, side * zp}, {0.0f, yTop + r, side * zp}, r, kSegments, g.frameColour);
    // Back stanchions: along the top, then slanting down to the back of the net.
    AddTubeBetween(f, {0.0f, yTop, side * zp}, {roof, yTop, side * zp}, r * 0.6f, kSegments, g.frameColour);
    AddTubeBetween(f, {roof, yTop, side * zp}, {g.depth, yGround + r * 0.6f, side * zp}, r * 0.6f, kSegments,
                   g.frameColour);
    AddTubeBetween(f, {0.0f, yGround + r * 0.6f, side * zp}, {g.depth, yGround + r * 0.6f, side * zp}, r * 0.6f,
                   kSegments, g.frameColour);
  }
  AddTubeBetween(f, {0.0f, yTop, -zp - r}, {0.0f, yTop, zp + r}, r, kSegments, g.frameColour);
  AddTubeBetween(f, {g.depth, yGround + r * 0.6f, -zp}, {g.depth, yGround + r * 0.6f, zp}, r * 0.6f, kSegments,
                 g.frameColour);
  AddTubeBetween(f, {roof, yTop, -zp}, {roof, yTop, zp}, r * 0.6f, kSegments, g.frameColour);

  // The net: a grid on the roof, on the slanted back and on both sides.
  MeshData& n = out.net;
  n.primitive = Primitive::Lines;
  const glm::vec3 up(0, 1, 0);
  const auto line = [&](glm::vec3 a, glm::vec3 b) {
    const auto ia = n.AddVertex(a, up, g.netColour);
    const auto ib = n.AddVertex(b, up, g.netColour);
    n.AddLine(ia, ib);
  };
  const float spacing = std::max(g.netSpacing, 0.02f);
  const int across = std::max(1, static_cast<int>(std::round(2.0f * zp / spacing)));
  // Lines running front to back over the roof and down the back, one per step across.
  for (int i = 0; i <= across; ++i) {
    const float z = -zp + 2.0f * zp * static_cast<float>(i) / across;
    line({0.0f, yTop, z}, {roof, yTop, z});
    line({roof, yTop, z}, {g.depth, yGround, z});
  }
  // Lines across the goal on the roof and on the back.
  const int roofSteps = std::max(1, static_cast<int>(std::round(roof / spacing)));
  for (int i = 0; i <= roofSteps; ++i) {
    const float x = roof * static_cast<float>(i) / roofSteps;
    line({x, yTop, -zp}, {x, yTop, zp});
  }
  const float backLen = std::hypot(g.depth - roof, yTop - yGround);
  const int backSteps = std::max(1, static_cast<int>(std::round(backLen / spacing)));
  for (int i = 1; i <= backSteps; ++i) {
    const float t = static_cast<float>(i) / backSteps;
    const float x = roof + (g.depth - roof) * t;
    const float y = yTop + (yGround - yTop) * t;
    line({x, y, -zp}, {x, y, zp});
  }
  // The side panels: verticals at each step of depth, horizontals at each step of height.
  for (float side : {-1.0f, 1.0f}) {
    const float z = side * zp;
    const int depthSteps = std::max(1, static_cast<int>(std::round(g.depth / spacing)));
    for (int i = 1; i <= depthSteps; ++i) {
      const float x = g.depth * static_cast<float>(i) / depthSteps;
      // Height of the side panel's top edge at this depth.
      const float top = x <= roof ? yTop : yTop + (yGround - yTop) * (x - roof) / (g.depth - roof);
      line({x, yGround, z}, {x, top, z});
    }
    const int heightSteps = std::max(1, static_cast<int>(std::round((yTop - yGround) / spacing)));
    for (int i = 0; i < heightSteps; ++i) {
      const float y = yGround + (yTop - yGround) * static_cast<float>(i) / heightSteps;
      const float back = roof + (g.depth - roof) * (yTop - y) / (yTop - yGround);
      line({0.0f, y, z}, {back, y, z});
    }
  }
  return out;
}

glm::mat4 GoalPlacement(const PitchOptions& pitch, bool positiveEnd, const GoalOptions& goal) {
  const float x = pitch.length * 0.5f * (positiveEnd ? 1.0f : -1.0f);
  glm::mat4 m = glm::translate(glm::mat4(1.0f), {x, goal.mouthHeight * 0.5f, 0.0f});
  if (!positiveEnd) m = glm::rotate(m, kPi, glm::vec3(0, 1, 0));
  return m;
}

}  // namespace zf::render
