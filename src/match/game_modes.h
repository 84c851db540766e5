#pragma once
// The menu's bot-match entry: the offline matches it offers (5v5, 3v3), the one chosen, and the
// start: it switches the match settings to that offline match and shows the game view, which
// starts it.

#include <cstddef>
#include <vector>

#include "engine/engine.h"
#include "rules/match_setup.h"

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
  /// The offline matches the menu offers, in its order (the view builder gives the game view's
  /// own records, with the user's side and clock it was built for).
  std::vector<MatchSetup> setups{OfflineMatchSetups().begin(), OfflineMatchSetups().end()};
  /// The entry the next bot match plays.
  std::size_t chosen = 0;
  /// Raised after the choice changed (the menu's controls show it).
  Event<> onChoiceChanged;

  /// Chooses entry `index` for the next bot match; an index past the list is refused (false).
  bool Choose(std::size_t index);
  /// The chosen entry (the first when the list is empty of a chosen one).
  const MatchSetup& Chosen() const;

  /// Sets offline, the chosen setup and "Normal" and shows the "Game" view, which starts the
  /// offline match. Bound to the menu's bot-match control.
  void StartBotMatch();

 protected:
  void Start() override;
};

}  // namespace zf
