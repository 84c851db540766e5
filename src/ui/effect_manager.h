#pragma once
// One-shot particle effects found by name (the goal burst): an effect object is shown, its
// particles are moved to a point and played, and 2 s later an effect is hidden again.

#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zf {

class EffectManager : public Component {
 public:
  /// Seconds of game time an effect stays shown.
  static constexpr double EFFECT_DURATION = 2.0;

  /// The effect objects, each with a particle system on it or below it; found by object name.
  std::vector<ObjectRef> effects;

  /// Shows the first effect object named `effectName`, moves its particle system to
  /// `position`, plays it and schedules DisableEffect() after 2 s. An unknown name does
  /// nothing.
  void PlayEffectOneTime(std::string_view effectName, const Vector3& position);
  /// Hides the first shown effect object in `effects` order (only one per call), whichever
  /// effect it is.
  void DisableEffect();
};

}  // namespace zf
