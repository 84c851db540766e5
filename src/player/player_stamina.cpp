// The local user's avatar: its stamina. Who may sprint, the breath when it runs low and the
// recovery each frame.
#include "player/player.h"

#include <algorithm>
#include <cmath>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/animation.h"
#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "hud/camera_shake.h"
#include "hud/overlay.h"
#include "platform/input.h"
#include "player/avatar_parameters.h"
#include "player/camera_controller.h"
#include "player/player_tuning.h"
#include "rules/account_storage.h"
#include "rules/match_authority.h"
#include "rules/match_state.h"
#include "rules/scores.h"
#include "rules/settings.h"
#include "rules/team_player.h"

namespace zf {

using namespace player_tuning;

bool CanSprint(bool gameActive, int countDown, float deflection, float stamina, double sinceStaminaFinish) {
  // `sinceStaminaFinish` is a duration: the time elapsed from a stamp at 0.
  return gameActive && deflection > Player::SPRINT_DEFLECTION && countDown <= 0 &&
         stamina > Player::SPRINT_MIN_STAMINA && ElapsedMoreThan(sinceStaminaFinish, 0.0, Player::SPRINT_STAMINA_LOCK);
}

void Player::UpdateStamina() {
  const double now = Now();
  if (stamina < BREATH_STAMINA && ElapsedMoreThan(now, lastStaminaFinishTime, BREATH_CHECK_INTERVAL)) {
    Random& r = world().random();
    if (r.Range(0, 100) > BREATH_DRAW_ABOVE && breathSound) {
      breathSound->pitch = r.Range(BREATH_PITCH_MIN, BREATH_PITCH_MAX);
      breathSound->Play();
    }
    // Each check pushes the sprint lock (3 s after it) further out.
    lastStaminaFinishTime = now;
  }
  // Last frame's sprint flag: recovery runs while sprinting too, at the lower factors.
  const float factor = !isSprinting
                           ? RECOVERY_FACTOR_RESTING
                           : (stamina < RECOVERY_LOW_STAMINA ? RECOVERY_FACTOR_LOW : RECOVERY_FACTOR_SPRINTING);
  stamina = std::min(stamina + FrameTime() * staminaRecovery * factor, 1.0f);
}

}  // namespace zf
