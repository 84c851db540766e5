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

/// The "end" message: final scores and the players in the server's order.
struct ResultMessage {
  int redScore = 0;
  int blueScore = 0;
  std::vector<PlayerScoreMessage> scores;
};

}  // namespace zf
