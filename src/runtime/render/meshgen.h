#pragma once
// Procedural meshes: everything the game draws is generated here, no model files.
// World convention: y up, the pitch's long axis is x, the centre spot is the origin.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "runtime/render/body.h"
#include "runtime/render/mesh.h"
#include "vocabulary/pitch.h"

namespace zf::render {

/// Layout of the pitch and its markings, in world units.
struct PitchOptions {
  float length = 44.0f;  ///< along x, goal line to goal line
  float width = 26.0f;   ///< along z, touch line to touch line
  float lineWidth = 0.12f;
  float runOff = 2.0f;  ///< grass between the lines and the borders
  float centreCircleRadius = 3.0f;
  float centreSpotRadius = 0.15f;
  float penaltyAreaDepth = 6.0f;
  float penaltyAreaWidth = 12.0f;
  float goalAreaDepth = 2.2f;
  float goalAreaWidth = 6.0f;
  float penaltySpotDistance = 4.5f;
  float penaltyArcRadius = 2.6f;  ///< the arc outside each penalty area, centred on the spot
  float cornerArcRadius = 0.6f;
  int stripes = 12;  ///< mowing stripes across the length
  glm::vec4 grassLight{0.25f, 0.60f, 0.23f, 1.0f};
  glm::vec4 grassDark{0.20f, 0.51f, 0.19f, 1.0f};
  glm::vec4 lineColour{0.95f, 0.95f, 0.95f, 1.0f};
  glm::vec4 surroundColour{0.16f, 0.30f, 0.16f, 1.0f};  ///< ground outside the borders
  float surround = 14.0f;                               ///< how far that ground reaches beyond the borders
};

/// The ground: striped grass, the outer ground, and every marking (touch and goal lines,
/// halfway line, centre circle and spot, penalty and goal areas, penalty spots and arcs,
/// corner arcs). Markings sit 1 cm above the grass.
MeshData MakePitch(const PitchOptions& pitch = {});

/// The low walls around the pitch.
struct BorderOptions {
  float height = 0.6f;
  float thickness = 0.2f;
  float panelLength = 3.0f;  ///< advertising panels alternate colours at this spacing
  glm::vec4 panelA{0.85f, 0.85f, 0.88f, 1.0f};
  glm::vec4 panelB{0.18f, 0.22f, 0.30f, 1.0f};
  glm::vec4 capColour{0.95f, 0.95f, 0.95f, 1.0f};
};

/// Walls on all four sides, `pitch.runOff` beyond the lines (behind the nets at the ends).
MeshData MakeBorders(const PitchOptions& pitch = {}, const BorderOptions& border = {});

/// Terraces with a crowd.
struct StandOptions {
  float gap = 1.2f;  ///< between the border and the first step
  int rows = 7;
  float rowDepth = 0.85f;
  float rowHeight = 0.42f;
  float seatSpacing = 0.6f;
  float crowdDensity = 0.8f;  ///< share of seats taken
  std::uint32_t seed = 7;     ///< the crowd's colours and gaps repeat for the same seed
  glm::vec4 concrete{0.55f, 0.56f, 0.60f, 1.0f};
};

/// Four stands round the pitch: stepped concrete with a suggestion of a crowd (small
/// bodies and heads in varied colours), one static mesh.
MeshData MakeStands(const PitchOptions& pitch = {}, const StandOptions& stands = {});

/// Goal frame and net sizes. The mouth is measured inside the posts and under the bar.
struct GoalOptions {
  float mouthWidth = vocab::pitch::kGoalWidth;    ///< along local z
  float mouthHeight = vocab::pitch::kGoalHeight;  ///< along local y
  float depth = vocab::pitch::kGoalDepth;         ///< how far the net reaches behind the goal line, along local +x
  float postRadius = 0.06f;
  float netSpacing = 0.18f;
  glm::vec4 frameColour{0.97f, 0.97f, 0.97f, 1.0f};
  glm::vec4 netColour{0.92f, 0.92f, 0.95f, 1.0f};
};

/// A goal: `frame` is triangles (posts, crossbar, ground and back supports), `net` is a Lines
/// mesh (a grid on the back, top and sides). The reference point (local origin) is the centre
/// of the mouth: the mouth spans z in [-w/2, w/2] and y in [-h/2, h/2]; the net lies toward +x.
struct GoalMeshes {
  MeshData frame;
  MeshData net;
};
GoalMeshes MakeGoal(const GoalOptions& goal = {});

/// Where a goal from MakeGoal stands on a pitch: its mouth centre on the goal line at
/// x = +length/2 (positiveEnd) or -length/2, turned so that its net lies outside the pitch.
glm::mat4 GoalPlacement(const PitchOptions& pitch, bool positiveEnd, const GoalOptions& goal = {});

/// A ball centred on the origin, patterned like a classic ball: black pentagons, white
/// hexagons and grey seams, in vertex colours.
MeshData MakeBall(float radius = 0.25f, int subdivisions = 4);

/// How a trail ribbon looks from its head (the newest point) to its tail.
struct TrailStyle {
  float headWidth = 0.35f;
  float tailWidth = 0.02f;
  glm::vec4 headColour{1.0f, 1.0f, 1.0f, 0.65f};
  glm::vec4 tailColour{1.0f, 1.0f, 1.0f, 0.0f};
};

/// A ribbon through `points` (head first), turned to face `viewer`. Fewer than two points
/// give an empty mesh.
MeshData MakeTrailRibbon(std::span<const glm::vec3> points, const TrailStyle& style, const glm::vec3& viewer);

/// A flat ring lying on the ground (y = 0), facing up: the marker under the ball.
MeshData MakeGroundMarker(float innerRadius = 0.30f, float outerRadius = 0.40f,
                          const glm::vec4& colour = {1.0f, 1.0f, 1.0f, 0.85f}, int segments = 48);

/// A flat arrow on the ground (y = 0) pointing along +z from the origin: the ball arrow.
MeshData MakeBallArrow(float length = 0.9f, float width = 0.5f, const glm::vec4& colour = {1.0f, 0.9f, 0.2f, 0.9f});

/// A 2D marker (x right, y up, one unit tall, tip at the origin) pointing down at the ball
/// from above; drawn with Renderer::DrawShape.
MeshData MakeScreenMarker(const glm::vec4& colour = {1.0f, 0.85f, 0.1f, 1.0f});

/// A 2D arrow pointing along +x, one unit long, centred on the origin: the off-screen ball
/// indicator, drawn with Renderer::DrawShape and turned toward the ball.
MeshData MakeIndicatorArrow(const glm::vec4& colour = {1.0f, 0.85f, 0.1f, 1.0f});

/// A 2D crosshair of radius 1 round the origin: a ring with four ticks and a centre dot.
MeshData MakeCrosshair(float thickness = 0.12f, const glm::vec4& colour = {1.0f, 1.0f, 1.0f, 0.9f});

/// A rounded quad in the XY plane facing +z, centred on the origin: the plate behind a
/// name label shown in the world.
MeshData MakeLabelQuad(float width = 1.2f, float height = 0.3f, float cornerRadius = 0.08f,
                       const glm::vec4& colour = {0.0f, 0.0f, 0.0f, 0.55f});

/// One mesh of a humanoid, attached to a body part (its local origin is that part's joint).
struct BodyPiece {
  BodyPart part;
  LookColour colour;
  MeshData mesh;
};

/// The bare body: head, arms, hands and legs in skin colour (torso, pelvis and feet are
/// always covered by the shirt, shorts and shoes variants).
std::vector<BodyPiece> MakeBodyPieces();

/// The pieces of one cosmetic variant (by its name; an unknown name gives the slot's
/// default). "Hair_Bald" and "Beard_None" have no pieces. Vertex colours carry the pattern
/// (stripes, hoops) as shades that the look's colour multiplies.
std::vector<BodyPiece> MakeCosmeticPieces(CosmeticSlot slot, std::string_view variant);

}  // namespace zf::render
