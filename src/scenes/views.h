#pragma once
// The views of the app and their builders. The menu view is loaded first; its view
// controller loads the game view beside it.

#include <optional>
#include <string>
#include <vector>

#include "ai/bot_skill.h"
#include "engine/engine.h"
#include "rules/side.h"
#include "scenes/pitch_layout.h"

namespace zf::scenes {

struct GameViewOptions {
  PitchLayout pitch;
  /// The role words per roster slot (slot 0 is the keeper). "Keeper" makes a bot throw the
  /// ball out after catching it; "Goalie" chases the ball whenever it is free or the other
  /// side's; other words are plain field players.
  /// Two chasers a side: with one, the side with the stronger extra player runs the match
  /// (see docs/ai.md for the measurements).
  /// The bots' own side (five bots) and the user's side (four bots and the user's avatar).
  std::vector<std::string> redPurposes{"Keeper", "Goalie", "Goalie", "Defend", "Attack"};
  std::vector<std::string> bluePurposes{"Keeper", "Goalie", "Goalie", "Defend"};
  /// The user's side: Blue in the game; headless balance runs may put the avatar on Red,
  /// and then the user's side takes the smaller roster and its list.
  Side userSide = Side::Blue;
  /// The other side's bots' strength for every match; none: the stored setting "BotStrength".
  std::optional<BotStrength> botStrength;
  const std::vector<std::string>& Purposes(Side team) const { return (team == userSide) ? bluePurposes : redPurposes; }
};

/// Builds the menu view: the view controller and popups, the menu page with the bot-match
/// control ("BotMatchButton"), and the event system that serves every view.
void BuildMenuView(World& world);

/// Builds the game view: pitch, ball, the user's avatar, bot templates, camera, HUD and result
/// screen, all wired to the match controller.
void BuildGameView(World& world, const GameViewOptions& options = {});

/// Registers "Menu" and "Game" with the world.
void RegisterViews(World& world, const GameViewOptions& options = {});

}  // namespace zf::scenes
