#pragma once
// One-shot particle effects found by name (the goal burst): an effect object is shown, its
// particles are moved to a point and played, and 2 s later an effect is hidden again. It plays
// the goal burst above the ball when the match announces a goal.

#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zf {

class MatchEvents;

class EffectManager : public Component {
 public:
  /// Seconds of game time an effect stays shown.
  static constexpr double EFFECT_DURATION = 2.0;

  /// The effect objects, each with a particle system on it or below it; found by object name.
  std::vector<ObjectRef> effects;
  /// The match's announcements (optional): a goal plays "Goal" `GOAL_EFFECT_HEIGHT` above the
  /// ball.
  Ref<MatchEvents> matchEvents;
  /// Height of the goal burst above the ball.
  static constexpr float GOAL_EFFECT_HEIGHT = 4.0f;

  /// Shows the first effect object named `effectName`, moves its particle system to
  /// `position`, plays it and schedules DisableEffect() after 2 s. An unknown name does
  /// nothing.
  void PlayEffectOneTime(std::string_view effectName, const Vector3& position);
  /// Hides the first shown effect object in `effects` order (only one per call), whichever
  /// effect it is.
  void DisableEffect();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
};

}  // namespace zf
