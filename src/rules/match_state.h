#pragma once
// What the ball, the avatars and the bots may know of the match and tell it: whether play
// runs, the clock, the scores, the countdown, the net scored into last; a goal, a hit-stop and
// the match's announcements. The match controller (match/game_controller.h) derives from it
// and decides what they mean; this layer of the simulation never needs to know it.

#include <string>

#include "engine/engine.h"
#include "rules/match_events.h"
#include "rules/side.h"
#include "rules/team_queries.h"

namespace zf {

class Ball;
class CameraShake;
class GameSettings;
class Overlay;

class MatchState : public TeamQueries {
 public:
  // --- References (game view) ---
  /// The match's announcements; found on this object at creation when unset.
  Ref<MatchEvents> matchEvents;
  Ref<Ball> ballEntity;
  /// The match camera's shake and the match HUD: the user's own actions show on them.
  Ref<CameraShake> cameraShake;
  Ref<Overlay> overlay;
  Ref<GameSettings> gameSettings;

  // --- State ---
  int redScore = 0;
  int blueScore = 0;
  /// Play is running (cleared during the pause after a goal).
  bool isGameActive = true;
  /// The match clock has run out (or the server ended the match).
  bool isGameOver = false;
  /// The camera looks at the scored net.
  bool isCameraFocusingScore = true;
  /// The net scored into last.
  Side goalNet = Side::Red;
  /// Seconds left on the match clock.
  int gameTime = 30;
  /// Kick-off countdown; play is frozen while it is above 0.
  int countDown = 3;
  /// The match is paused (offline only): game time stands still until it is resumed.
  bool isPaused = false;

  /// True when a room server decides the match.
  bool IsOnline() const;
  /// Announces `e` on `matchEvents`, stamped with the game time and whether a room server
  /// decides the match. Nothing without the component.
  void RaiseMatchEvent(MatchEvent e);
  /// An offline goal for `team`, credited to `player` (the ball's last toucher, own goals
  /// included). With no last toucher the goal counts and nobody is credited. Ignored while play
  /// is not active.
  virtual void Goal(Side team, TeamPlayer* player) = 0;
  /// A brief hit-stop: the time scale drops at once for `time` / 100 s of game time.
  virtual void FreezeFrame(float time) = 0;

 protected:
  void Awake() override;
};

}  // namespace zf
