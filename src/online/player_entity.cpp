/*
 * Turns the snapshots relayed by the room into an avatar's motion and animation. Receiving a
 * snapshot only puts its timestamp on the local clock and queues it; the movement happens in the
 * frame update, which first refreshes role, ball and user entry from the room state, then lets a
 * tackle's shortened delay run out, and last places the avatar for the present time less that
 * delay. The local avatar goes through the refresh too, but stops before the placing.
 */
#include "online/player_entity.h"

#include <cmath>

#include "engine/animation.h"
#include "engine/physics.h"
#include "online/network_manager.h"
#include "player/avatar_parameters.h"

namespace zf {

float InterpolateYaw(float from, float to, float t) {
  float delta = to - from;
  // Using floor keeps a negative difference in range: from 350 to 10 the difference is -340, which
  // becomes 20, so halfway gives 360; from 10 to 350 it is 340, then -20, so halfway gives 0.
  delta = std::clamp(delta - 360.0f * std::floor(delta / 360.0f), 0.0f, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return from + delta * t;
}

namespace {

Vector3 DirectionOrNone(const Vector3& v) {
  const float length = glm::length(v);
  return length <= PlayerEntity::kMinDirectionLength ? Vector3(0.0f) : v / length;
}

}  // namespace

void PlayerEntity::Start() {
  // Keeps the configured delay, which Update puts back once a tackle's moment is over.
  normalInterpolationBackTime = interpolationBackTime;
  if (!characterController) {
    if (auto* mover = gameObject().GetComponent<CharacterMover>()) characterController = *mover;
  }
}

void PlayerEntity::UpdateTeam() {
  const bool red = team == Side::Red;
  for (const ObjectRef& part : redClothes)
    if (part) part->SetActive(red);
  for (const ObjectRef& part : blueClothes)
    if (part) part->SetActive(!red);
}

// The snapshot buffer is left as it is; RoomBots::GiveBack empties it before calling this, so that
// old snapshots don't pull the avatar away again.
void PlayerEntity::Respawn(const Vector3& position) {
  UpdateTeam();
  CharacterMover* mover = characterController.get();
  if (mover) mover->SetEnabled(false);
  transform().SetPosition(position + offset);
  if (mover) mover->SetEnabled(true);
}

void PlayerEntity::SetAnimationBool(const std::string& name, bool value) {
  if (animator) animator->SetBool(name, value);
}

void PlayerEntity::SetDribble(int direction) {
  if (!animator) return;
  // Set before the trigger, so that the move it starts already finds its direction.
  animator->SetInteger(kActionDirectionParam, direction);
  animator->SetTrigger(kDribbleParam);
}

void PlayerEntity::SetKeeperCatch(int direction) {
  if (!animator) return;
  animator->SetInteger(kActionDirectionParam, direction);
  animator->SetTrigger(kGKCatchParam);
}

void PlayerEntity::OnTackle() {
  if (animator) animator->SetTrigger(kTackleParam);
  inTackleMoment = true;
  tackleBoostTimer = tackleBoostDuration;
  interpolationBackTime = TACKLE_INTERPOLATION_BACK_TIME;
}

void PlayerEntity::ReceivePlayerStateFromServer(const PlayerSyncData& data) {
  if (!controlledByNetwork) return;
  const double now = world().time().realTime();
  if (!networkTimeInitialized) {
    // Fixed by the first snapshot: one stamped 40.0 arriving at 100.0 gives 60, so a later 40.5
    // counts as 100.5 however late it arrives. The sender's spacing survives uneven delivery.
    timeOffset = now - data.timestamp;
    networkTimeInitialized = true;
  }
  stateBuffer.push_back({data.pos, data.dir, data.rot, data.timestamp + timeOffset});
  if (stateBuffer.size() > MAX_BUFFERED_STATES) stateBuffer.pop_front();
}

void PlayerEntity::Update() {
  NetworkManager* session = networkManager.get();
  if (!session || !session->isConnected || !session->room) return;
  // A free ball has the owner "", which would otherwise match an avatar without a user.
  if (sessionId.empty()) return;

  const RoomMap& state = session->room->state();
  isGoalKeeper = RoomString(RoomField(state, "blueGoalKeeper")) == sessionId ||
                 RoomString(RoomField(state, "redGoalKeeper")) == sessionId;
  hasBallInHand = RoomString(RoomField(state, "ballOwnerId")) == sessionId;
  // The entry's running flags change under us; read them from the live state.
  if (const RoomMap* players = RoomMapOf(RoomField(state, "players"))) {
    if (const RoomValue* entry = RoomField(*players, sessionId)) netPlayer = ReadNetPlayer(*entry);
  }

  if (inTackleMoment) {
    tackleBoostTimer -= world().time().deltaTime();
    if (tackleBoostTimer <= 0.0f) {
      inTackleMoment = false;
      interpolationBackTime = normalInterpolationBackTime;
    }
  }

  if (!controlledByNetwork) return;
  Interpolate();
  if (animator) {
    const bool running = netPlayer && netPlayer->isRunning;
    const bool sprinting = netPlayer && netPlayer->isSprinting;
    animator->SetBool(kRunningParam, running);
    animator->SetBool(kSprintParam, sprinting);
    animator->SetBool(kGoalKeeperParam, isGoalKeeper);
    animator->SetBool(kGKHasBallParam, hasBallInHand);
  }
}

void PlayerEntity::Interpolate() {
  if (stateBuffer.size() < 2) return;
  const double renderTime = world().time().realTime() - interpolationBackTime;

  for (size_t k = 0; k + 1 < stateBuffer.size(); ++k) {
    const PlayerState& a = stateBuffer[k];
    const PlayerState& b = stateBuffer[k + 1];
    if (!(a.timestamp <= renderTime && renderTime <= b.timestamp)) continue;
    const double span = b.timestamp - a.timestamp;
    // Two snapshots with the same time would divide by zero, so the earlier is shown. Between 10.0
    // and 10.1, a render time of 10.075 gives 0.75.
    const float t = span > 0.0 ? static_cast<float>(std::clamp((renderTime - a.timestamp) / span, 0.0, 1.0)) : 0.0f;
    const Vector3 direction = DirectionOrNone(math::Lerp(a.dir, b.dir, t));
    transform().SetRotation(math::YawRotation(InterpolateYaw(a.rot, b.rot, t)));
    if (isGoalKeeper) {
      if (animator) {
        animator->SetFloat(kHorizontalParam, direction.x);
        animator->SetFloat(kVerticalParam, direction.z);
      }
    } else if (netPlayer && netPlayer->isRunning && directionEntity && direction != Vector3(0.0f)) {
      directionEntity->transform().SetRotation(math::LookRotation(direction));
    }
    MoveTo(math::Lerp(a.pos, b.pos, t));
    return;
  }

  // No pair encloses the render time: run on along the newest snapshot.
  const PlayerState& newest = stateBuffer.back();
  const Vector3 direction = DirectionOrNone(newest.dir);
  // Measured from the newest snapshot every frame, so the run-on doesn't add up: 0.2 s past it is
  // 0.2 times maxSpeed. A snapshot without direction holds the avatar at its position.
  const float ahead = static_cast<float>(renderTime - newest.timestamp);
  MoveTo(newest.pos + direction * maxSpeed * ahead);
}

void PlayerEntity::MoveTo(const Vector3& target) {
  // Taken from where the avatar really stands, so any distance the mover fell short is included in
  // the next frame's move.
  const Vector3 delta = target - transform().position();
  if (CharacterMover* mover = characterController.get(); mover && mover->enabled()) {
    mover->Move(delta);
  } else {
    transform().SetPosition(target);
  }
}

}  // namespace zf
