#include "rules/team_player.h"

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "rules/team_queries.h"

namespace zf {

Color TeamColor(Side team) { return team == Side::Red ? Color(1.0f, 0.0f, 0.0f, 1.0f) : Color(0.0f, 0.0f, 1.0f, 1.0f); }

void TeamPlayer::Start() {
  if (!teamColorImage) return;
  teamColorImage->color = TeamColor(team);
}

void TeamPlayer::Update() {
  // Nothing draws the frames (a headless match): the label and the drawing are left as they are.
  if (!world().services().screenShown) return;
  if (scoreText) {
    // Written only on a change: the label is read far more often than a goal is scored.
    if (std::string goalsText = std::to_string(goals); scoreText->text != goalsText) scoreText->text = goalsText;
  }
  if (!avatarRenderer) avatarRenderer = gameObject().GetComponentInChildren<AvatarRenderer>(true);
  if (AvatarRenderer* look = avatarRenderer.get()) {
    // The renderer knows kits by their side's name.
    if (const std::string_view kit = ToString(team); look->side != kit) look->side = std::string(kit);
    if (look->displayName != username) look->displayName = username;
    look->keeper = isKeeper;
    look->localUser = isYou;
  }
}

void TeamPlayer::Reset() {
  // The mover is off while the avatar is placed, so the jump is not a move that collides.
  if (characterController) characterController->SetEnabled(false);
  if (gameController) {
    // Taken before the position: choosing the spawn point may hand out the kick-off spot.
    isKickOffPlayer = gameController->IsKickOffPlayer(team);
    const Vector3 position =
        isKeeper ? gameController->GetKeeperPosition(team) : gameController->GetSpawnPosition(team);
    transform().SetPosition(position);
  } else {
    Log::Warning("TeamPlayer " + username + " has no match controller: left where it stands");
  }
  if (characterController) characterController->SetEnabled(true);
  onResetEvent.Invoke();
}

void TeamPlayer::TriggerOnCatchEvent() {
  if (onCatchEvent.empty()) return;
  onCatchEvent.Invoke();
  onCatchEvent.Clear();
}

std::vector<Transform*> TeamPlayer::GetTeammates() const {
  if (!gameController) return {};
  return gameController->GetTeammates(team);
}

}  // namespace zf
