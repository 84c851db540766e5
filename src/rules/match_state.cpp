/*
 * Locates the match's announcement component and stamps events before raising them there.
 */
#include "rules/match_state.h"

#include "rules/game_settings.h"

namespace zf {

void MatchState::Awake() {
  if (!matchEvents) matchEvents = gameObject().GetComponent<MatchEvents>();
}

bool MatchState::IsOnline() const { return gameSettings && gameSettings->isMultiplayer; }

void MatchState::RaiseMatchEvent(MatchEvent e) {
  if (!matchEvents) return;
  // Overwrites the caller's values, in this copy only.
  e.gameTime = world().time().gameTime();
  e.online = IsOnline();
  matchEvents->Raise(e);
}

}  // namespace zf
