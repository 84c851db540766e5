#pragma once
// The bot roster of one side, in roster order (the keeper first), and the role word that each
// roster slot hands to its bot.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class AIPlayer;
class GameController;

class TeamManager : public Component {
 public:
  /// Red on the first manager, Blue on the second (set by the game view).
  Side teamName = Side::Red;
  /// Bot controllers in roster order; the keeper is element 0.
  std::vector<Ref<AIPlayer>> players;
  /// One role word per roster slot; at least as many as the side has bots.
  std::vector<std::string> purposes = std::vector<std::string>(3);
  Ref<GameController> gameController;

  /// Hands `purposes[i]` to `players[i]`. Runs at start and again after each roster is built.
  /// A list shorter than the roster is a configuration error: it is logged and the hand-out
  /// stops at the first slot without a purpose.
  void Start() override;
  /// Empties the roster (the bots themselves are removed by the match controller).
  void ClearPlayers();
  /// Appends a bot to the roster.
  void AddPlayer(AIPlayer& player);
};

}  // namespace zf
