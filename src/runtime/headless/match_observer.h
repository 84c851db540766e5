#pragma once
// Watches a match frame by frame from the outside and keeps the figures of the headless
// report: goals with their scorers, shots, completed passes, tackles won, keeper saves,
// possession, and the longest time a free ball lay untouched.

#include "runtime/headless/headless_app.h"

namespace zf {

class GameController;
class Ball;
class TeamPlayer;

class MatchObserver {
 public:
  explicit MatchObserver(World& world);
  /// Reads the match after a frame of `frameSeconds` game time.
  void Observe(float frameSeconds);
  /// The figures so far (scores read from the match controller).
  void Fill(MatchReport& report) const;

 private:
  void OnHolderChange(TeamPlayer* from, TeamPlayer* to);
  World& world_;
  Ref<GameController> gc_;
  Ref<Ball> ball_;
  int lastRed_ = 0;
  int lastBlue_ = 0;
  Ref<TeamPlayer> holder_;
  Ref<TeamPlayer> lastHolder_;   // the last avatar that held the ball
  Ref<TeamPlayer> lastReleaser_; // who released it last (a kick, pass or shot)
  bool pendingShot_ = false;
  std::string shotBy_;
  double untouched_ = 0.0;
  MatchReport figures_;
};

}  // namespace zf
