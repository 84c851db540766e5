#include "match/game_modes.h"

#include "rules/game_settings.h"
#include "rules/screens.h"

namespace zf {

void GameModes::Start() {
  if (!gameSettings) gameSettings = world().FindObjectOfType<GameSettings>(true);
}

bool GameModes::Choose(std::size_t index) {
  if (index >= setups.size()) {
    Log::Warning("GameModes: there is no offline match " + std::to_string(index) + " to choose");
    return false;
  }
  if (index == chosen) return true;
  chosen = index;
  onChoiceChanged.Invoke();
  return true;
}

const MatchSetup& GameModes::Chosen() const {
  if (chosen < setups.size()) return setups[chosen];
  return OfflineMatchSetups().front();
}

void GameModes::StartBotMatch() {
  // The game view loads after the menu has started, so the settings may only be found now.
  if (!gameSettings) gameSettings = world().FindObjectOfType<GameSettings>(true);
  if (!viewController) viewController = world().FindObjectOfType<ViewSwitch>(true);
  if (gameSettings) {
    gameSettings->isMultiplayer = false;
    // A choice the user made changes the roster and the clock; the same entry again keeps a
    // clock length set since (the headless runner's --game-time).
    if (gameSettings->setup.name != Chosen().name) {
      gameSettings->setup = Chosen();
      gameSettings->gameTime = Chosen().gameSeconds;
    }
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
