#pragma once
// The figures of the match for the result screen, counted from what the match announces: each
// side's goals (who scored and in which minute of the clock), shots and shots on target,
// passes completed of those attempted, tackles won, keeper saves and possession (the time a
// side's avatar held the ball while the clock ran). A new match starts them afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class Ball;
class GameController;
class MatchEvents;
struct MatchEvent;

/// One goal as the result screen lists it.
struct ScoredGoal {
  std::string scorer;     // the scorer's name, or "" when nobody touched the ball
  Side side = Side::Red;  // the side the goal counts for
  int second = 0;         // seconds of the match's clock played when it went in
  bool ownGoal = false;
};

/// One side's counts.
struct SideFigures {
  int shots = 0;
  int shotsOnTarget = 0;
  int passAttempts = 0;
  int passesCompleted = 0;
  int tackles = 0;
  int saves = 0;
  double possessionSeconds = 0.0;
};

class MatchFigures : public Component {
 public:
  Ref<MatchEvents> matchEvents;
  Ref<GameController> gameController;
  Ref<Ball> ball;

  const SideFigures& red() const { return red_; }
  const SideFigures& blue() const { return blue_; }
  const std::vector<ScoredGoal>& goals() const { return goals_; }
  /// A side's share of the possession, 0..100 (50 each while nobody held the ball).
  int PossessionPercent(Side side) const;
  /// Counts one announcement (the subscription calls this).
  void Count(const MatchEvent& e);
  /// "Zed 3', Ann 41' (own goal)": a side's goals in the order they went in, minutes counted
  /// from 1; "" when the side scored none.
  std::string ScorersText(Side side) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  /// The figures of `team`; an event of no side counts nowhere.
  SideFigures& SideOf(std::optional<Side> team) { return !team ? nowhere_ : *team == Side::Red ? red_ : blue_; }
  int ClockSecondsPlayed() const;
  SideFigures red_;
  SideFigures blue_;
  SideFigures nowhere_;
  std::vector<ScoredGoal> goals_;
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
  /// The side that took the ball last; none after a kick-off.
  std::optional<Side> holderSide_;
};

}  // namespace zf
