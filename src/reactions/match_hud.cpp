#include "reactions/match_hud.h"

#include <string>

#include "hud/camera_shake.h"
#include "hud/overlay.h"
#include "player/player.h"
#include "rules/match_events.h"
#include "rules/scores.h"
#include "rules/team_player.h"

namespace zf {

void MatchHud::OnEnable() {
  if (!matchEvents) return;
  listening_ = matchEvents;
  subscription_ = matchEvents->Subscribe([self = Ref<MatchHud>(this)](const MatchEvent& e) {
    if (self) self->OnMatchEvent(e);
  });
}

void MatchHud::OnDisable() {
  if (listening_) listening_->Unsubscribe(subscription_);
  listening_.reset();
}

void MatchHud::OnMatchEvent(const MatchEvent& e) {
  switch (e.kind) {
    case MatchEventKind::Goal:
    case MatchEventKind::OwnGoal: {
      const GameObject* scorerObject = e.player.get();
      const TeamPlayer* scorer = scorerObject ? scorerObject->GetComponent<TeamPlayer>() : nullptr;
      // The banner names the scorer (the room's name for it online, the avatar's offline); an
      // own goal says whose it was; a goal nobody is known to have scored is announced by side.
      if (overlay) {
        if (!e.scorerName.empty())
          overlay->ShowNotification(e.scorerName + " scored!");
        else if (scorer && e.kind == MatchEventKind::OwnGoal)
          overlay->ShowNotification("Own goal by " + scorer->username + "!");
        else if (scorer)
          overlay->ShowNotification(scorer->username + " scored!");
        else
          overlay->ShowNotification(SideName(e.team) + " scored!");
      }
      if (e.kind == MatchEventKind::Goal && scorer && scorer->isYou) {
        if (overlay) overlay->ShowAddScoreText("+" + std::to_string(Scores::goal) + " goal");
        if (playerScript) playerScript->PlayVictory();
      }
      if (cameraShake) cameraShake->ShakeCamera(GOAL_SHAKE_DURATION, GOAL_SHAKE_INTENSITY);
      break;
    }
    case MatchEventKind::KickOff:
      // The goal's banner does not stay into the countdown.
      if (overlay) overlay->DismissNotifications();
      break;
    case MatchEventKind::GameOver:
      if (overlay) overlay->ShowAnnouncement(GAME_OVER_TEXT);
      break;
    default:
      break;
  }
}

}  // namespace zf
