#pragma once
// The game statistics client at start: initialised at once, or, where the platform asks the
// user for tracking authorization (iOS), once that prompt is answered; and one design event,
// "Game:Start", sent straight away (before the answer, where there is a prompt).

#include <string>

#include "engine/engine.h"

namespace zf {

enum class TrackingAuthorizationStatus;

class GAAnalytics : public Component {
 public:
  /// The statistics client's game key.
  std::string gameKey = "zanfara";
  /// The design event sent at start.
  static constexpr const char* START_EVENT = "Game:Start";
  /// The platform name that has a tracking-authorization prompt.
  static constexpr const char* PROMPTING_PLATFORM = "IPhonePlayer";

  /// Any answer of the prompt initialises the client.
  void GameAnalyticsATTListener(TrackingAuthorizationStatus status);

 protected:
  void Awake() override;
};

}  // namespace zf
