#pragma once
// The room server's end-of-match result as the result screen reads it: the final scores and one
// entry per player. The room session stores the last one it received.

#include <string>
#include <vector>

namespace zf {

/// One player's line of a match result.
struct PlayerScoreMessage {
  std::string username;
  std::string team;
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
