#pragma once
// Points added to an avatar's match score per action.

namespace zf {

struct Scores {
  /// An offline goal.
  static constexpr int goal = 10;
  /// A completed pass of the local user.
  static constexpr int pass = 2;
  /// A tackle of the local user that wins the ball.
  static constexpr int tackle = 2;
  /// A dribble of the local user close to an opponent.
  static constexpr int dribble = 1;
};

}  // namespace zf
