#pragma once
// The match settings of the game view: online or offline, the offline match's setup (team size,
// roles, spawn points, the user's side), game mode and the length of an offline match.

#include <string>

#include "engine/engine.h"
#include "rules/match_setup.h"

namespace zf {

class MatchAuthority;

class GameSettings : public Component {
 public:
  /// Length of an offline match in seconds unless the view sets another.
  static constexpr int DEFAULT_GAME_TIME = 240;

  /// Passed to the room server as the room-creation option "autoStart"; cleared at start, so it
  /// is always sent as false.
  bool autoStart = false;
  /// The current or next match is online.
  bool isMultiplayer = false;
  /// The next offline match: the game view sets the entry it was built for, the menu's choice
  /// of team size another (the first of OfflineMatchSetups() unless told otherwise).
  MatchSetup setup = OfflineMatchSetups().front();
  /// Game mode name; the bot-match entry sets "Normal".
  std::string gameMode = "Normal";
  /// Seconds of an offline match; copied into the match clock at the start of each one.
  int gameTime = DEFAULT_GAME_TIME;
  /// The room session (as the match's authority).
  Ref<MatchAuthority> matchAuthority;

 protected:
  void Start() override;
};

}  // namespace zf
