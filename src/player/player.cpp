// The local user's avatar: its life, the frame, movement and facing, and its actions (shots,
// passes, sidesteps, tackles). Its touch input, stamina, HUD and snapshots have files of their
// own beside this one.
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

// The order of the tests matters: a 0.05 s tap passes both limits and must meet the quick-tap one
// first. A hold of 0.05 gives 0.5, 0.2 gives 0.35 and 0.5 gives 0.5, so a very short tap shoots
// harder than a slightly longer press.
float ShotPower(float holdTime) {
  if (holdTime < Player::QUICK_TAP_TIME) return Player::QUICK_TAP_POWER;  // a quick tap is a medium shot
  if (holdTime < Player::SHORT_CHARGE_TIME) return Player::SHORT_CHARGE_POWER;
  return std::min(holdTime, Player::MAX_SHOT_POWER);
}

Vector3 StrafeDirectionFor(const std::string& swipe, bool goalKeeper, const Vector3& forward, const Vector3& right) {
  if (goalKeeper) {
    if (swipe == "left") return -right;
    if (swipe == "right") return right;
    if (swipe == "down") return forward;
    return Vector3(0.0f);  // "up" is a jump in place
  }
  if (swipe == "left") return forward * Player::SIDESTEP_FORWARD - right * Player::SIDESTEP_SIDEWAYS;
  if (swipe == "right") return right * Player::SIDESTEP_SIDEWAYS + forward * Player::SIDESTEP_FORWARD;
  if (swipe == "up") return forward;
  return -forward;
}

int ClosestWithin(const std::vector<Vector3>& positions, const Vector3& from, float maxRange) {
  int best = -1;
  // Starting from the range itself lets one comparison do both jobs: a candidate at exactly
  // `maxRange` is refused, and so is a later one at the same distance as the best so far.
  float bestDistance = maxRange;
  for (size_t i = 0; i < positions.size(); ++i) {
    const float d = glm::distance(positions[i], from);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

double Player::Now() const { return world().time().gameTime(); }

float Player::FrameTime() const { return world().time().deltaTime(); }

bool Player::IsCountDown() const { return gameController && gameController->countDown > 0; }

bool Player::HasBall() const { return catcher && static_cast<bool>(catcher->catchedBall); }

void Player::Start() {
  // The creation step runs before the first frame, once the view has wired every reference.
  if (joystickHandle) originalHandlePos = joystickHandle->anchoredPosition;
  if (joystickCircle) originalCirclePos = joystickCircle->anchoredPosition;
  if (cameraScript) cameraScript->Reset();
  if (teamPlayer) {
    teamPlayer->username = AccountStorage::username;
    // The subscribed object is remembered apart from `teamPlayer`, so OnDestroy unsubscribes from
    // the one that issued the id even if `teamPlayer` has been pointed elsewhere since.
    subscribedTeamPlayer_ = teamPlayer;
    resetSubscription_ = teamPlayer->onResetEvent.Subscribe([self = Ref<Player>(this)] {
      if (self) self->OnReset();
    });
  }
}

void Player::OnDestroy() {
  if (subscribedTeamPlayer_) subscribedTeamPlayer_->onResetEvent.Unsubscribe(resetSubscription_);
}

void Player::OnReset() {
  // The account's name may have arrived, or changed, since the avatar was made: each kick-off
  // takes the current one for the label and the result.
  if (teamPlayer) teamPlayer->username = AccountStorage::username;
  SetAnimBool("Running", false);
  SetAnimBool("Sprint", false);
  currentSpeed = 0.0f;
  targetSpeed = 0.0f;
  moveDirection = Vector3(0.0f);
  stamina = 1.0f;
  isSprinting = false;
  ResetMovement();
}

// Speeds are left alone here; OnReset, which also calls this, zeroes them itself.
void Player::ResetMovement() {
  ReleaseJoystick();
  SetAnimBool("Running", false);
  SetAnimBool("Sprint", false);
  isRunning = false;
}

void Player::Update() {
  // A paused match takes no input: the avatar stays as it is until the match resumes.
  if (gameController && gameController->isPaused) return;
  // Returning here also stops the charge, the strafe impulse and the snapshots, so the running
  // flags have to be cleared first or the animator would keep the run going.
  if (gameController && gameController->isGameOver) {
    SetAnimBool("Running", false);
    SetAnimBool("Sprint", false);
    isRunning = false;
    return;
  }
  const bool screenShown = world().services().screenShown;
  // The charge advances before the keys are read, so a charge begun by the space bar in this frame
  // gains its first time in the next one.
  UpdateKickCharge();
  if (screenShown) UpdateKickChargeUI();
  if (screenShown) ShowStamina();
  UpdateStamina();
  if (screenShown) UpdatePrimaryActionText();
  UpdateControlStates();
  // This runs before `moveDirection` is cleared below, so the facing follows the direction worked
  // out in the previous frame. Clearing it earlier would leave SetDirection nothing to turn
  // toward.
  SetDirection();
  UpdateStrafe();
  if (screenShown) UpdateArrowDirectionEntity();
  TrySendPlayerStateToServer();
  moveDirection = Vector3(0.0f);

  if (const IInput* in = world().services().input) {
    if (in->GetKeyDown(Key::R)) Pass();
    if (in->GetKeyDown(Key::Space)) {
      if (HasBall()) {
        StartKickCharge();
      } else {
        ResetKickState();
        // Without the ball the key tackles directly and does not stamp `lastChargeStartTime`, so
        // only the tackle's own lock limits repeated presses.
        Tackle();
      }
    } else if (in->GetKeyUp(Key::Space) && isChargingKick) {
      // The key's release is the action button's release: the shot goes.
      EndKickCharge();
    }
  }

  isRunning = false;
  isSprinting = false;
  dir = Vector3(0.0f);
  const bool handled = ReadTouches();
  // Touches are still read during the countdown, but without Move neither the speeds nor the
  // animator parameters change.
  if (IsCountDown()) return;
  Move(handled);
}

// Two eases in a row give the avatar its inertia: the target speed drifts first, then the current
// speed follows it. The three target rules can apply in the same frame, one after the other. With
// dt 0.02, time scale 1 and a decay of 5, each covers 10 % of the gap: a target of 5 without input
// falls to 4.5, and within the tackle hold goes on to 4.065 on its way to 0.15. The clamp keeps a
// long frame from overshooting.
void Player::Move(bool handled) {
  const float dt = FrameTime();
  const float scale = world().time().timeScale();
  const double now = Now();
  if (!handled) targetSpeed = math::Lerp(targetSpeed, 0.0f, math::Clamp01(dt * inertiaDecay));
  if (!ElapsedAtLeast(now, lastTackleTime, kTackleSpeedHold))
    targetSpeed = math::Lerp(targetSpeed, kickForce, math::Clamp01(scale * dt * inertiaDecay));
  if (!ElapsedAtLeast(now, lastDribbleTime, kDribbleBrake))
    targetSpeed = math::Lerp(targetSpeed, 0.0f, math::Clamp01(scale * dt * inertiaDecay));
  // The time scale multiplies the already scaled frame time: a slowed match slows the change
  // of speed twice over.
  currentSpeed = math::Lerp(currentSpeed, targetSpeed, math::Clamp01(scale * dt * acceleration));
  const Vector3 step = moveDirection * currentSpeed * dt;
  if (controller)
    controller->Move(step);
  else
    transform().Translate(step);
  // The step has already been applied, so clearing the flag here does not shorten it; it changes
  // what the animator gets below.
  if (!ElapsedAtLeast(now, lastDribbleTime, kDribbleSprintLock)) isSprinting = false;
  if (Animator* a = animator.get()) {
    a->SetBool(kRunningParam, isRunning);
    a->SetBool(kSprintParam, isSprinting);
    a->SetBool(kGoalKeeperParam, isGoalKeeper);
    a->SetBool(kGKHasBallParam, hasBallInHand);
    a->SetFloat(kHorizontalParam, dir.x);
    a->SetFloat(kVerticalParam, dir.z);
  }
}

void Player::SetDirection() {
  const double now = Now();
  const bool free = (!isGoalKeeper || hasBallInHand) && !isChargingKick && !IsCountDown() &&
                    ElapsedAtLeast(now, lastKickTime, kFacingHold) && ElapsedAtLeast(now, lastDribbleTime, kFacingHold);
  if (!free) {
    LookAtCameraDirection();
    return;
  }
  // With no motion there is no direction to build a rotation from, so the avatar keeps its last
  // facing.
  if (IsZero(moveDirection)) return;
  LookAtMoveDirection();
}

// Each call covers a share of the remaining angle, so the turn starts fast and slows near the
// target: at a rate of 10 and a frame of 0.02 s it is 20 % of what is left.
void Player::EaseFacingToward(const Quaternion& target, float rate) {
  if (Transform* t = directionEntity.transform())
    t->SetRotation(math::Slerp(t->rotation(), target, FrameTime() * rate));
}

void Player::LookAtCameraDirection() {
  EaseFacingToward(math::YawRotation(cameraScript ? cameraScript->yaw : 0.0f), turnSpeed);
}

void Player::LookAtMoveDirection() { EaseFacingToward(math::LookRotation(moveDirection), turnSpeed); }

void Player::LookAtStrafeDirection() {
  EaseFacingToward(math::LookRotation(strafeDirection), turnSpeed * STRAFE_TURN_FACTOR);
}

void Player::TurnToCameraDirection() {
  // Yaw 0 looks along +Z, so turning that axis by the camera's yaw gives its look on the ground
  // plane, without pitch.
  moveDirection = math::YawRotation(cameraScript ? cameraScript->yaw : 0.0f) * Vector3(0.0f, 0.0f, 1.0f);
  if (Transform* t = directionEntity.transform()) t->SetRotation(math::LookRotation(moveDirection));
}

// The impulse is added to the walking step of Move as a separate displacement. EndDribble restarts
// it by setting the curve time to 0; at the default curve speed of 1 it lasts one second of game
// time. The run that begins at creation moves nothing, because `strafeDirection` is still zero.
void Player::UpdateStrafe() {
  if (strafeCurveTime > 1.0f) return;
  const Curve* curve = &strafeCurve;
  if (isGoalKeeper)
    curve = &goalKeeperCurve;
  else if (swipeDirection == "left" || swipeDirection == "right")
    curve = &sideDribbleCurve;
  const float k = EvaluateCurve(*curve, strafeCurveTime);
  const float dt = FrameTime();
  // For a forward sidestep at curve time 0.08 the default curve reads 1, so with force 5 and a
  // frame of 0.02 s the step is 0.1 units.
  const Vector3 step = strafeDirection * k * strafeForce * dt;
  if (controller)
    controller->Move(step);
  else
    transform().Translate(step);
  strafeCurveTime += dt * strafeCurveSpeed;
}

void Player::StartKickCharge() {
  const double now = Now();
  // A cancelled press does not renew the stamp. With presses at 10.0, 10.2 and 10.3 s the second
  // cancels the charge, and the third starts a new one because it is measured from the first.
  if (!ElapsedAtLeast(now, lastChargeStartTime, kDoublePress)) {
    ResetKickState();
    return;
  }
  lastChargeStartTime = now;
  if (!HasBall()) {
    ResetKickState();
    Tackle();
    return;
  }
  isChargingKick = true;
  kickHoldTime = 0.0f;
  SetAnimBool("KickCharge", true);
  if (matchAuthority) matchAuthority->SetAnimationBool("KickCharge", true);
  SetKickUIVisible(true);
}

void Player::UpdateKickCharge() {
  if (!isChargingKick) return;
  kickHoldTime += FrameTime();
  if (kickHoldTime > maxKickHoldTime) {
    // The time is cut to the limit before the release, so a long frame cannot pass on more than
    // `maxKickHoldTime`.
    kickHoldTime = maxKickHoldTime;
    EndKickCharge();
  }
}

void Player::EndKickCharge() {
  if (!ElapsedAtLeast(Now(), lastTackleTime, kTackleCancelsShot) || !HasBall()) {
    ResetKickState();
    return;
  }
  // From here until ApplyKick runs, `kickPower` holds the raw charge in seconds, not yet a shot
  // power.
  kickPower = kickHoldTime;
  Kick();
  isChargingKick = false;
  kickHoldTime = 0.0f;
  SetKickUIVisible(false);
}

void Player::ResetKickState() {
  isChargingKick = false;
  kickPower = 0.0f;
  kickHoldTime = 0.0f;
  SetAnimBool("KickCharge", false);
  SetKickUIVisible(false);
}

void Player::Kick() {
  if (gameController) gameController->FreezeFrame(KICK_FREEZE_TIME);
  if (matchAuthority) matchAuthority->SetAnimationBool("KickCharge", false);
  SetAnimBool("KickCharge", false);
  // The delayed call reads `kickPower` when it runs, not a copy taken now, so a write to that
  // field during `kickTime` changes the shot.
  Invoke("ApplyKick", kickTime, [this] { ApplyKick(); });
  // Stamped at the decision, so the facing hold in SetDirection begins while the ball is still at
  // the foot.
  lastKickTime = Now();
}

void Player::ApplyKick() {
  if (cameraShake) cameraShake->ShakeCamera(KICK_SHAKE_DURATION, KICK_SHAKE_INTENSITY);
  if (cameraScript) cameraScript->ZoomHit(KICK_ZOOM_HIT);
  Log::Info("Kick power: " + LogNumber(kickPower));
  // The seconds are replaced by the power in the same field, and ApplyPass later reads that value
  // for the next pass.
  kickPower = ShotPower(kickPower);
  if (catcher) catcher->Kick(kickPower, Vector3(0.0f));
}

void Player::Pass() {
  if (!HasBall()) {
    ResetKickState();
    return;
  }
  Transform* mate = GetClosestTeammate();
  // The receiver is kept for ApplyPass, which asks for its transform only when the ball leaves;
  // finding no mate clears the previous receiver.
  passTeamMate = mate ? ObjectRef(mate->gameObject()) : ObjectRef();
  if (!mate) {
    Log::Info("No teammates in range");
    ResetKickState();
    return;
  }
  // With the default `passTime` of 0.4 s the receiver's wait runs until 0.1 s after the ball is
  // due to leave.
  if (auto* receiver = mate->gameObject().GetComponent<TeamPlayer>()) receiver->waitForPass = Now() + PASS_WAIT;
  if (cameraScript) cameraScript->SetCameraFocusPosition(mate->position());
  if (gameController) gameController->FreezeFrame(PASS_FREEZE_TIME);
  SetAnimTrigger("Pass");
  Invoke("ApplyPass", passTime, [this] { ApplyPass(); });
  Invoke("CheckIfPassSuccessful", passTime + PASS_CHECK_DELAY, [this] { CheckIfPassSuccessful(); });
}

// Two parallel lists are filled so that the index found among the positions also picks the mate.
// Distances are measured from `passRadius`, or from the avatar itself when that is absent.
Transform* Player::GetClosestTeammate() const {
  if (!teamPlayer) return nullptr;
  const Transform* self = &teamPlayer->transform();
  std::vector<Transform*>& mates = mateScratch_;
  std::vector<Vector3>& positions = positionScratch_;
  mates.clear();
  positions.clear();
  if (teamPlayer->gameController) {
    teamPlayer->gameController->ForEachPlayer([&](TeamPlayer& mate) {
      if (mate.team != teamPlayer->team || &mate.transform() == self) return;
      mates.push_back(&mate.transform());
      positions.push_back(mate.transform().position());
    });
  }
  const Vector3 from = passRadius ? passRadius.transform()->position() : transform().position();
  const int i = ClosestWithin(positions, from, maxPassRadius);
  return i < 0 ? nullptr : mates[static_cast<size_t>(i)];
}

void Player::ApplyPass() {
  if (cameraShake) cameraShake->ShakeCamera(PASS_SHAKE_DURATION, PASS_SHAKE_INTENSITY);
  if (cameraScript) cameraScript->ZoomHit(PASS_ZOOM_HIT);
  // A pass leaves with the last shot's power, or 0.35 after a reset.
  kickPower = std::clamp(kickPower, PASS_MIN_POWER, PASS_MAX_POWER);
  if (catcher) catcher->KickToTarget(kickPower, passTeamMate.transform());
}

void Player::CheckIfPassSuccessful() {
  const Ball* ball = gameController ? gameController->ballEntity.get() : nullptr;
  // Only the side is compared, not the receiver, so the pass counts whichever member of the team
  // has the ball.
  if (!ball || !teamPlayer || ball->catchedTeam != teamPlayer->team) {
    Log::Info("Pass failed, ball is not in our team");
    return;
  }
  teamPlayer->score += Scores::pass;
  ShowScore(Scores::pass, " pass");
}

void Player::EndDribble() {
  // A drag that fires the swipe sets the id to -1, so the pointer-up that follows ends here and
  // does not fire a second one.
  if (dribbleTouchId == -1) {
    ResetDribble();
    return;
  }
  if (isGoalKeeper && hasBallInHand) return;
  dribbleDirection = DribbleTouchPosition() - pointerStart;
  if (glm::length(dribbleDirection) < SWIPE_MIN_PIXELS) {
    Log::Info("Swipe too short");
    return;
  }
  // An offset of (0, 50) has an angle of 90 degrees and is "up" with action 2; (-40, 10) has about
  // 166 and is "left" with action -1, both with an angle offset of 0.
  const SwipeClass swipe = ClassifySwipe(SwipeAngle(dribbleDirection, cameraAngleOffset));
  swipeDirection = swipe.name;
  // Going back to the start of the curve cuts short an impulse still running from an earlier
  // swipe.
  strafeCurveTime = 0.0f;
  const Transform& facing = directionEntity ? *directionEntity.transform() : transform();
  strafeDirection = StrafeDirectionFor(swipe.name, isGoalKeeper, facing.forward(), facing.right());
  if (Animator* a = animator.get()) a->SetInteger(kActionDirectionParam, swipe.actionDirection);
  if (isGoalKeeper) {
    Log::Info("Dribble direction: " + std::to_string(swipe.actionDirection));
    SetAnimTrigger("GKCatch");
    if (matchAuthority) matchAuthority->SetKeeperDirection(swipe.actionDirection);
  } else {
    SetAnimTrigger("Dribble");
    if (matchAuthority) matchAuthority->SetDribbleDirection(swipe.actionDirection);
    if (catcher) catcher->Dribble();
  }
  // The points are given at the moment of the swipe, for having an opponent near while holding the
  // ball; the outcome of the sidestep plays no part.
  if (HasBall() && gameController && teamPlayer) {
    const Vector3 here = transform().position();
    const TeamPlayer* opponent = gameController->GetClosestPlayer(here, Opposite(teamPlayer->team));
    if (opponent && glm::distance(opponent->transform().position(), here) < kDribbleOpponentRange) {
      teamPlayer->score += Scores::dribble;
      ShowScore(Scores::dribble, " dribble");
    }
  }
  SetDribbleKnobs(Vector2(0.0f));
  dribbleTouchId = -1;
  // This one stamp drives three effects: the brake and the sprint lock in Move, and the facing
  // hold in SetDirection.
  lastDribbleTime = Now();
}

void Player::ResetDribble() {
  dribbleTouchId = -1;
  dribbleDirection = Vector2(0.0f);
}

void Player::Tackle() {
  const double now = Now();
  // A refused tackle leaves the stamp alone, so repeated presses do not prolong the lock.
  if (!ElapsedAtLeast(now, lastTackleTime, kTackleLock)) {
    ResetKickState();
    return;
  }
  SetAnimTrigger("Tackle");
  if (catcher) catcher->Tackle();
  // The stamp also starts the speed hold in Move and makes EndKickCharge drop a shot released too
  // soon afterwards.
  lastTackleTime = now;
}

void Player::PlayVictory() {
  Log::Info("Play victory animation");
  SetAnimTrigger("Victory");
}

// Without an animator the call does nothing, so callers need no test of their own.
void Player::SetAnimBool(const char* name, bool value) const {
  if (Animator* a = animator.get()) a->SetBool(name, value);
}

void Player::SetAnimTrigger(const char* name) const {
  if (Animator* a = animator.get()) a->SetTrigger(name);
}

}  // namespace zf
