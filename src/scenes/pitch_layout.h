#pragma once
// The pitch of the game view as data: its size, walls, goals and every point the match uses
// (kick-off spots, spawn points, keeper points, keeper areas, camera score points and the
// bots' position markers). The game view builder turns it into objects; the renderer draws
// the same numbers. See docs/pitch.md for the reasoning behind the values.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"
#include "vocabulary/pitch.h"

namespace zf {

struct MovePointDef {
  Vector3 position{0.0f};
  Side team = Side::Red;  // the side whose bots use it
};

struct PitchLayout {
  /// Playing area: x from -halfLength to +halfLength (goal lines), z from -halfWidth to +halfWidth.
  float halfLength = vocab::pitch::kHalfLength;
  float halfWidth = vocab::pitch::kHalfWidth;
  /// Walls stand this far outside the touch lines and behind the goal lines.
  float sideMargin = vocab::pitch::kSideMargin;
  float endMargin = vocab::pitch::kEndMargin;
  float wallHeight = vocab::pitch::kWallHeight;
  float wallThickness = vocab::pitch::kWallThickness;
  /// Goal mouth (matches the nets' detection size) and the depth of the net behind the line.
  float goalWidth = vocab::pitch::kGoalWidth;
  float goalHeight = vocab::pitch::kGoalHeight;
  float goalDepth = vocab::pitch::kGoalDepth;
  float postRadius = vocab::pitch::kPostRadius;

  /// Centre of the mouth of the goal a side defends: Red defends the positive end.
  Vector3 NetPosition(Side team) const;
  /// Kick-off spot of a side, on its own half next to the centre spot.
  Vector3 KickOffPosition(Side team) const;
  /// Where a side's goalkeeper stands at a kick-off.
  Vector3 KeeperPosition(Side team) const;
  // A side's spawn points come with the match: MatchSetup::SpawnPositions.
  /// The point the camera looks at after a goal into a side's net.
  Vector3 ScorePosition(Side team) const;
  /// Centre and size of the area in front of a side's goal.
  Vector3 KeeperAreaCenter(Side team) const;
  Vector3 KeeperAreaSize() const { return {6.0f, 0.05f, 10.0f}; }
  /// The bots' position markers, labelled by side.
  std::vector<MovePointDef> MovePoints() const;
  /// +1 for the side whose goal is at the positive end (Red), -1 for the other.
  static float EndSign(Side team) { return PitchEndSign(team); }
};

}  // namespace zf
