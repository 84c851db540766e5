#include "match/game_modes.h"

#include "rules/game_settings.h"
#include "rules/screens.h"

namespace zf {

void GameModes::Start() {
  if (!gameSettings) gameSettings = world().FindObjectOfType<GameSettings>(true);
}

void GameModes::StartBotMatch() {
  // The game view loads after the menu has started, so the settings may only be found now.
  if (!gameSettings) gameSettings = world().FindObjectOfType<GameSettings>(true);
  if (!viewController) viewController = world().FindObjectOfType<ViewSwitch>(true);
  if (gameSettings) {
    gameSettings->isMultiplayer = false;
    gameSettings->teamSize = "5v5";
    gameSettings->gameMode = "Normal";
  } else {
    Log::Warning("GameModes: no match settings found, the match keeps its defaults");
  }
  if (viewController) {
    viewController->SetView("Game");
  } else {
    Log::Error("GameModes: no view controller, cannot show the game view");
  }
}

}  // namespace zf
