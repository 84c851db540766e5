#pragma once
// Goal detection of one goal: once per frame it checks whether the ball lies inside the goal's
// mouth and past its line, and reports the goal (offline to the match controller, online to the
// room server).
//
// The goal's own position is the centre of its mouth; the width runs along world z and the
// height along y. The pitch's long axis is x: the inside of the goal that "Red" defends lies
// toward larger x, the inside of the other goal toward smaller x.

#include "engine/engine.h"
#include "rules/side.h"
#include "vocabulary/pitch.h"

namespace zf {

class Ball;
class MatchState;
class MatchAuthority;

class Net : public Component {
 public:
  /// The side that defends this goal; the other side scores when the ball enters it.
  Side team = Side::Red;
  /// The ball's transform (the ball's own object when absent).
  ObjectRef ballTransform;
  Ref<Ball> ballEntity;
  Ref<MatchState> gameController;
  /// Told of the goal instead of the match controller while a room server owns the match.
  Ref<MatchAuthority> matchAuthority;
  /// How far past the goal's reference point along x the ball must be.
  float offset = 0.5f;
  /// Mouth width, along z.
  float width = vocab::pitch::kGoalWidth;
  /// Mouth height, along y.
  float height = vocab::pitch::kGoalHeight;

 protected:
  void Update() override;
};

/// True when `ball` lies inside the mouth of a goal at `goal` (boundaries included) and at
/// least `offset` past it along x: toward larger x for the goal that Red defends, toward
/// smaller x for Blue's.
bool IsBallInGoal(const Vector3& goal, const Vector3& ball, Side team, float offset, float width, float height);

/// True when a ball leaving `from` with `velocity` would cross the goal line of `net` (its
/// reference point plus `offset` along x) inside the mouth: straight along z, falling under
/// `gravity` (downward, positive) and slowed by the body's linear `drag` (the share of speed
/// lost per second). A ball that moves away from the line, or would stop short of it, does
/// not. Below the mouth counts as inside: such a ball bounces or rolls in.
bool PathCrossesMouth(const Net& net, const Vector3& from, const Vector3& velocity, float drag, float gravity);

}  // namespace zf
