#pragma once
// The views of the app and their builders. The menu view is loaded first; its view
// controller loads the game view beside it.

#include <optional>
#include <string>
#include <vector>

#include "ai/bot_skill.h"
#include "engine/engine.h"
#include "rules/match_setup.h"
#include "rules/side.h"
#include "scenes/game_view_tuning.h"
#include "scenes/pitch_layout.h"

namespace zf::scenes {

struct GameViewOptions {
  PitchLayout pitch;
  /// The values the builder gives the pitch, ball, sounds, camera, avatar and bots.
  GameViewTuning tuning;
  /// The offline matches the menu offers (rules/match_setup.h), in its order.
  std::vector<MatchSetup> setups{OfflineMatchSetups().begin(), OfflineMatchSetups().end()};
  /// The entry chosen when the menu opens; the game view is built for it.
  std::size_t chosen = 0;

  /// The chosen entry (the first when `chosen` is past the list).
  const MatchSetup& Setup() const { return chosen < setups.size() ? setups[chosen] : setups.front(); }
  /// Chooses the entry with `playersPerSide` a side; false (nothing changed) when none has.
  bool ChoosePlayersPerSide(int playersPerSide) {
    for (std::size_t i = 0; i < setups.size(); ++i)
      if (setups[i].playersPerSide == playersPerSide) {
        chosen = i;
        return true;
      }
    return false;
  }
  /// Puts the user's avatar on `side` in every entry (headless balance runs put it on Red; the
  /// game keeps it on Blue), so the user's side takes the smaller roster and its roles.
  void SetUserSide(Side side) {
    for (MatchSetup& setup : setups) setup.userSide = side;
  }
  /// The other side's bots' strength for every match; none: the stored setting "BotStrength".
  std::optional<BotStrength> botStrength;
};

/// Builds the menu view: the view controller and popups, the menu page with the bot-match
/// control ("BotMatchButton") and its choice of offline match ("TeamSize5v5", "TeamSize3v3": one
/// per entry of `options.setups`), and the event system that serves every view.
void BuildMenuView(World& world, const GameViewOptions& options = {});

/// Builds the game view: pitch, ball, the user's avatar, bot templates, camera, HUD and result
/// screen, all wired to the match controller.
void BuildGameView(World& world, const GameViewOptions& options = {});

/// Registers "Menu" and "Game" with the world.
void RegisterViews(World& world, const GameViewOptions& options = {});

}  // namespace zf::scenes
