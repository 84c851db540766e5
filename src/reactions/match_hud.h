#pragma once
// The HUD's and the camera's answers to the match's announcements: who scored (a notice on the
// HUD), "+10 goal" and the victory animation when the local user scores for their own side,
// the camera's shake at every goal, and "Game Over!" when the clock runs out. The match
// controller announces; it calls none of these itself.

#include <cstdint>

#include "engine/engine.h"

namespace zf {

class CameraShake;
class MatchEvents;
class Overlay;
class Player;
struct MatchEvent;

class MatchHud : public Component {
 public:
  /// The match's announcements; nothing is shown without them.
  Ref<MatchEvents> matchEvents;
  /// Each optional: what is absent is not shown.
  Ref<Overlay> overlay;
  Ref<CameraShake> cameraShake;
  /// The local user's controller (the victory animation).
  Ref<Player> playerScript;

  /// The camera shake of a goal: duration (s) and intensity.
  static constexpr float GOAL_SHAKE_DURATION = 0.5f;
  static constexpr float GOAL_SHAKE_INTENSITY = 0.2f;
  /// The HUD's line when the clock runs out.
  static constexpr const char* GAME_OVER_TEXT = "Game Over!";

  /// Shows what `e` means on the HUD and the camera (called for each announcement).
  void OnMatchEvent(const MatchEvent& e);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
};

}  // namespace zf
