/*
 * Pairs bots with purposes by position, so the order of AddPlayer calls decides each bot's role
 * and Start must follow them.
 */
#include "match/team_manager.h"

#include "ai/ai_player.h"

namespace zf {

void TeamManager::Start() {
  for (size_t i = 0; i < players.size(); ++i) {
    if (i >= purposes.size()) {
      Log::Error("TeamManager " + SideName(teamName) + ": " + std::to_string(players.size()) + " bots but only " +
                 std::to_string(purposes.size()) + " purposes; the rest get none");
      return;
    }
    // An empty slot still uses up its index, keeping later bots on their own purposes.
    if (AIPlayer* bot = players[i].get()) bot->purpose = purposes[i];
  }
}

void TeamManager::ClearPlayers() { players.clear(); }

void TeamManager::AddPlayer(AIPlayer& player) { players.emplace_back(&player); }

}  // namespace zf
