#pragma once
// The match settings of the game view: online or offline, team size, game mode and the length
// of an offline match.

#include <string>

#include "engine/engine.h"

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
  /// Team size name; the bot-match entry sets "5v5" (the offline roster is fixed).
  std::string teamSize = "5v5";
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
