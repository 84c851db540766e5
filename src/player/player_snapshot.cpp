// The local user's avatar: the snapshot it sends the room server every send interval.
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

void Player::TrySendPlayerStateToServer() {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastSentTime, sendInterval)) return;
  lastSentTime = now;
  // Offline there is nobody to send to: the snapshot is not even made.
  if (!matchAuthority || !matchAuthority->IsOnline()) return;
  PlayerSyncData data;
  data.pos = transform().position();
  data.dir = isGoalKeeper ? dir : moveDirection;
  if (Transform* facing = directionEntity.transform()) data.rot = facing->eulerAngles().y;
  data.timestamp = static_cast<float>(world().time().realTime());
  matchAuthority->SendPlayerInfo(data);
}

}  // namespace zf
