#pragma once
// The room server's end-of-match result as the result screen reads it: the final scores and one
// entry per player. The room session stores the last one it received.

#include <optional>
#include <string>
#include <vector>

#include "rules/side.h"

namespace zf {

/// One player's line of a match result.
struct PlayerScoreMessage {
  std::string username;
  /// The player's side; none when the room named no side this game knows.
  std::optional<Side> team;
  int score = 0;
  std::string sessionId;
};

/// One goal of the match as the room decided it.
struct ResultGoal {
  Side team = Side::Red;
  /// The session id of the user the room credits; "" when it saw nobody touch the ball.
  std::string scoredBy;
  /// Whole seconds of the match played.
  int time = 0;
};

/// The "end" message: final scores, the players in the server's order and the match's goals.
struct ResultMessage {
  int redScore = 0;
  int blueScore = 0;
  std::vector<PlayerScoreMessage> scores;
  /// Every goal of the match, so a game that was away when one was decided (or joined late) has
  /// them all; none from a room server that does not send them.
  std::optional<std::vector<ResultGoal>> goals;
};

}  // namespace zf
