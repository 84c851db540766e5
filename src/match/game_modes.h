#pragma once
// The menu's bot-match entry: switches the match settings to an offline 5v5 and shows the game
// view, which starts the match.

#include "engine/engine.h"

namespace zf {

class ViewSwitch;
class Menu;
class GameSettings;

class GameModes : public Component {
 public:
  /// Found when the bot match is started when not supplied.
  Ref<ViewSwitch> viewController;
  /// The main menu, which counts the bot matches started since launch for its prompts. The count
  /// is added once the menu exists; until then this stays empty.
  Ref<Menu> menu;
  /// Found when the component starts (the game view may be inactive then).
  Ref<GameSettings> gameSettings;

  /// Sets offline, "5v5" and "Normal" and shows the "Game" view, which starts the offline match.
  /// Bound to the menu's bot-match control.
  void StartBotMatch();

 protected:
  void Start() override;
};

}  // namespace zf
