#pragma once
// Watches a match and keeps the figures of the headless report. What the match announces is
// counted from its events: shots and shots on target, keeper saves of shots on target, pass
// attempts and completions, tackles won. What it does not announce is read frame by frame from
// the outside: goals with their scorers (from the scores), possession, and the longest time a
// free ball lay untouched.

#include <cstdint>

#include "runner/headless_app.h"

namespace zf {

class GameController;
class Ball;
class Catcher;
class MatchEvents;
class TeamPlayer;
struct MatchEvent;

class MatchObserver {
 public:
  /// Finds the match controller, the ball and the match's announcements of `world` and starts
  /// listening.
  explicit MatchObserver(World& world);
  ~MatchObserver();
  MatchObserver(const MatchObserver&) = delete;
  MatchObserver& operator=(const MatchObserver&) = delete;

  /// Reads the match after a frame of `frameSeconds` game time.
  void Observe(float frameSeconds);
  /// Counts one announcement of the match.
  void Count(const MatchEvent& e);
  /// The figures so far (scores read from the match controller).
  void Fill(MatchReport& report) const;

 private:
  Ref<GameController> gc_;
  Ref<Ball> ball_;
  Ref<MatchEvents> events_;
  /// The ball's holder and its possession component.
  TeamPlayer* HolderOf(const Ball& ball);
  ObjectRef holderObject_;
  Ref<Catcher> holderCatcher_;
  uint64_t subscription_ = 0;
  int lastRed_ = 0;
  int lastBlue_ = 0;
  double untouched_ = 0.0;
  MatchReport figures_;
};

}  // namespace zf
