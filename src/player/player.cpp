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
#include "rules/account_storage.h"
#include "rules/match_authority.h"
#include "rules/match_state.h"
#include "rules/scores.h"
#include "rules/settings.h"
#include "rules/team_player.h"

namespace zf {

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------

bool IsJoystickTouch(float x, int screenWidth) { return x < static_cast<float>(screenWidth / 2); }

float JoystickDeflection(const Vector2& offset, float radius) {
  if (radius <= 0.0f) return glm::length(offset) > 0.0f ? 1.0f : 0.0f;
  return std::min(glm::length(offset) / radius, 1.0f);
}

bool CanSprint(bool gameActive, int countDown, float deflection, float stamina, double sinceStaminaFinish) {
  // `sinceStaminaFinish` is a duration: the time elapsed from a stamp at 0.
  return gameActive && deflection > Player::SPRINT_DEFLECTION && countDown <= 0 &&
         stamina > Player::SPRINT_MIN_STAMINA && ElapsedMoreThan(sinceStaminaFinish, 0.0, Player::SPRINT_STAMINA_LOCK);
}

float ShotPower(float holdTime) {
  if (holdTime < Player::QUICK_TAP_TIME) return Player::QUICK_TAP_POWER;  // a quick tap is a medium shot
  if (holdTime < Player::SHORT_CHARGE_TIME) return Player::SHORT_CHARGE_POWER;
  return std::min(holdTime, Player::MAX_SHOT_POWER);
}

float SwipeAngle(const Vector2& offset, float offsetDeg) {
  float a = std::fmod(std::atan2(offset.y, offset.x) * math::kRadToDeg + offsetDeg, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a;
}

SwipeClass ClassifySwipe(float angleDeg) {
  if (angleDeg >= 45.0f && angleDeg < 135.0f) return {"up", 2};
  if (angleDeg >= 135.0f && angleDeg < 225.0f) return {"left", -1};
  if (angleDeg >= 225.0f && angleDeg < 315.0f) return {"down", -2};
  return {"right", 1};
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

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kTackleSpeedHold = 0.5f;     // target speed pulled toward kickForce after a tackle
constexpr float kDribbleBrake = 0.1f;        // target speed pulled toward 0 after a swipe
constexpr float kDribbleSprintLock = 1.5f;   // sprint flag cleared after a swipe
constexpr float kFacingHold = 0.5f;          // facing held after a kick or a swipe
constexpr float kDoublePress = 0.25f;        // a second press within this cancels
constexpr float kTackleCancelsShot = 0.75f;  // a release this soon after a tackle cancels
constexpr float kTackleLock = 1.25f;
constexpr float kFieldSwipeLock = 0.4f;
constexpr float kKeeperSwipeLock = 0.5f;
constexpr float kDribbleOpponentRange = 4.0f;
constexpr float kArrowMinDistance = 1.5f;

bool IsZero(const Vector3& v) {
  return std::abs(v.x) <= kEpsilon && std::abs(v.y) <= kEpsilon && std::abs(v.z) <= kEpsilon;
}

void SetActiveIfChanged(const ObjectRef& obj, bool active) {
  if (GameObject* o = obj.get())
    if (o->activeSelf() != active) o->SetActive(active);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and reset
// ---------------------------------------------------------------------------------------------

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

void Player::ResetMovement() {
  ReleaseJoystick();
  SetAnimBool("Running", false);
  SetAnimBool("Sprint", false);
  isRunning = false;
}

void Player::ReleaseJoystick() {
  isTouching = false;
  activeTouchId = -1;
  if (joystickHandle) joystickHandle->anchoredPosition = originalHandlePos;
  if (joystickCircle) joystickCircle->anchoredPosition = originalCirclePos;
  joystickRadius_ = -1.0f;
  SetDirectionAlpha(0.0f);
}

// ---------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------

void Player::Update() {
  // A paused match takes no input: the avatar stays as it is until the match resumes.
  if (gameController && gameController->isPaused) return;
  if (gameController && gameController->isGameOver) {
    SetAnimBool("Running", false);
    SetAnimBool("Sprint", false);
    isRunning = false;
    return;
  }
  const bool screenShown = world().services().screenShown;
  UpdateKickCharge();
  if (screenShown) UpdateKickChargeUI();
  UpdateStaminaUI();
  if (screenShown) UpdatePrimaryActionText();
  UpdateControlStates();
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
  if (IsCountDown()) return;
  Move(handled);
}

bool Player::ReadTouches() {
  const IInput* in = world().services().input;
  if (!in) return false;
  const float dt = FrameTime();
  const bool screenShown = world().services().screenShown;
  float alpha = DirectionAlpha();
  bool handled = false;
  for (const Touch& t : in->touches()) {
    if (!isTouching) {
      if (t.phase == TouchPhase::Began && IsJoystickTouch(t.position.x, in->screenWidth())) {
        activeTouchId = t.fingerId;
        startTouchPos = t.position;
        isTouching = true;
        if (joystickCircle) joystickCircle->SetScreenPosition(t.position);
        joystickRadius_ = -1.0f;
      }
      if (!isTouching) {
        stamina = std::min(stamina + staminaRecovery * dt, 1.0f);
        continue;
      }
    }
    if (t.fingerId != activeTouchId) {
      // Every other finger on the screen adds recovery.
      stamina = std::min(stamina + staminaRecovery * dt, 1.0f);
      continue;
    }
    handled = true;
    if (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary) {
      const Vector2 d = t.position - startTouchPos;
      const float length = glm::length(d);
      if (joystickRadius_ < 0.0f) joystickRadius_ = joystickCircle ? PixelWidth(*joystickCircle) * 0.5f : 0.0f;
      const float radius = joystickRadius_;
      const float deflection = JoystickDeflection(d, radius);
      const bool active = gameController && gameController->isGameActive;
      const int countDown = gameController ? gameController->countDown : 0;
      float speed = maxSpeed;
      if (CanSprint(active, countDown, deflection, stamina, Now() - lastStaminaFinishTime)) {
        isSprinting = true;
        stamina = std::max(stamina - staminaDecay * dt, 0.0f);
        speed = maxSpeed * sprintSpeedMultiplier;
      } else {
        isSprinting = false;
      }
      if (isChargingKick) speed *= CHARGE_SPEED_FACTOR;
      // Any deflection runs at the full target speed.
      targetSpeed = isGoalKeeper ? speed * KEEPER_SPEED_FACTOR : speed;
      dir = math::SafeNormalize(Vector3(d.x, 0.0f, d.y));
      const float yaw = cameraScript ? cameraScript->yaw : 0.0f;
      moveDirection = math::SafeNormalize(math::YawRotation(yaw) * dir);
      // The knob and the pointer only show where the stick is (no touch lands on them).
      if (screenShown) {
        if (joystickHandle) {
          const Vector2 knob = length * length > radius * radius ? d / length * radius : d;
          joystickHandle->anchoredPosition = knob / PixelsPerUnit(*joystickHandle);
        }
        if (joystickDirection && length * length > POINTER_TURN_MIN_DRAG_SQUARED) {
          // Counter-clockwise about the screen normal: a pointer drawn upward turns along d.
          const float angle = -std::atan2(d.x, d.y);
          joystickDirection->transform().localRotation = glm::angleAxis(angle, Vector3(0.0f, 0.0f, 1.0f));
        }
        alpha = math::Smooth(alpha, deflection > RUN_DEFLECTION ? POINTER_ALPHA_RUNNING : POINTER_ALPHA_RESTING, dt,
                             POINTER_ALPHA_RATE);
        SetDirectionAlpha(alpha);
      }
      isRunning = deflection > RUN_DEFLECTION;
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      ReleaseJoystick();
    }
  }
  return handled;
}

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

void Player::UpdateStaminaUI() {
  // The bar only shows the stamina; the breath and the recovery below are the play's.
  if (world().services().screenShown) {
    if (staminaSlider) staminaSlider->SetValueWithoutNotify(stamina);
    if (staminaFillImage) {
      const float k = math::Clamp01(stamina);
      staminaFillImage->color = glm::mix(EMPTY_STAMINA_COLOR, originalStaminaColor, k);
    }
  }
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

void Player::UpdateControlStates() {
  ObjectRef place = defaultCatcherTransform;
  if (isGoalKeeper) {
    SetActiveIfChanged(keeperShootButton, hasBallInHand);
    SetActiveIfChanged(keeperCatchButton, !hasBallInHand);
    if (hasBallInHand) place = keeperSnapTransform;
    if (isChargingKick || !ElapsedAtLeast(Now(), lastKickTime, kFacingHold)) place = defaultCatcherTransform;
    SetActiveIfChanged(keeperControls, true);
    SetActiveIfChanged(playerControls, false);
  } else {
    SetActiveIfChanged(playerControls, true);
    SetActiveIfChanged(keeperControls, false);
  }
  if (catcher)
    if (Transform* p = place.transform()) catcher->SnapTo(*p);
  if (Transform* holder = verticalCameraHolder.transform()) {
    if (Settings::CameraPerspective == Settings::DEFAULT_CAMERA_PERSPECTIVE)
      holder->localPosition = centerCameraOffset;
    else
      holder->localPosition = isGoalKeeper ? keeperCameraOffset : playerCameraOffset;
  }
}

// ---------------------------------------------------------------------------------------------
// Facing, strafe, arrow, snapshot
// ---------------------------------------------------------------------------------------------

void Player::SetDirection() {
  const double now = Now();
  const bool free = (!isGoalKeeper || hasBallInHand) && !isChargingKick && !IsCountDown() &&
                    ElapsedAtLeast(now, lastKickTime, kFacingHold) && ElapsedAtLeast(now, lastDribbleTime, kFacingHold);
  if (!free) {
    LookAtCameraDirection();
    return;
  }
  if (IsZero(moveDirection)) return;
  LookAtMoveDirection();
}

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
  moveDirection = math::YawRotation(cameraScript ? cameraScript->yaw : 0.0f) * Vector3(0.0f, 0.0f, 1.0f);
  if (Transform* t = directionEntity.transform()) t->SetRotation(math::LookRotation(moveDirection));
}

void Player::UpdateStrafe() {
  if (strafeCurveTime > 1.0f) return;
  const Curve* curve = &strafeCurve;
  if (isGoalKeeper)
    curve = &goalKeeperCurve;
  else if (swipeDirection == "left" || swipeDirection == "right")
    curve = &sideDribbleCurve;
  const float k = EvaluateCurve(*curve, strafeCurveTime);
  const float dt = FrameTime();
  const Vector3 step = strafeDirection * k * strafeForce * dt;
  if (controller)
    controller->Move(step);
  else
    transform().Translate(step);
  strafeCurveTime += dt * strafeCurveSpeed;
}

void Player::UpdateArrowDirectionEntity() {
  GameObject* arrow = arrowDirectionEntity.get();
  Transform* ball = ballEntity.transform();
  if (!arrow || !ball) return;
  const Vector3 v = ball->position() - arrow->transform().position();
  const float length = glm::length(v);
  const float yaw = length <= kEpsilon ? 0.0f : std::atan2(v.x, v.z) * math::kRadToDeg;
  arrow->transform().SetRotation(math::YawRotation(yaw));
  SetActiveIfChanged(arrowDirectionEntity, length > kArrowMinDistance);
}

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

// ---------------------------------------------------------------------------------------------
// Shots
// ---------------------------------------------------------------------------------------------

void Player::StartKickCharge() {
  const double now = Now();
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
    kickHoldTime = maxKickHoldTime;
    EndKickCharge();
  }
}

void Player::UpdateKickChargeUI() {
  if (kickPowerSlider && maxKickHoldTime > 0.0f) kickPowerSlider->SetValueWithoutNotify(kickHoldTime / maxKickHoldTime);
}

void Player::EndKickCharge() {
  if (!ElapsedAtLeast(Now(), lastTackleTime, kTackleCancelsShot) || !HasBall()) {
    ResetKickState();
    return;
  }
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
  Invoke("ApplyKick", kickTime, [this] { ApplyKick(); });
  lastKickTime = Now();
}

void Player::ApplyKick() {
  if (cameraShake) cameraShake->ShakeCamera(KICK_SHAKE_DURATION, KICK_SHAKE_INTENSITY);
  if (cameraScript) cameraScript->ZoomHit(KICK_ZOOM_HIT);
  Log::Info("Kick power: " + LogNumber(kickPower));
  kickPower = ShotPower(kickPower);
  if (catcher) catcher->Kick(kickPower, Vector3(0.0f));
}

// ---------------------------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------------------------

void Player::Pass() {
  if (!HasBall()) {
    ResetKickState();
    return;
  }
  Transform* mate = GetClosestTeammate();
  passTeamMate = mate ? ObjectRef(mate->gameObject()) : ObjectRef();
  if (!mate) {
    Log::Info("No teammates in range");
    ResetKickState();
    return;
  }
  if (auto* receiver = mate->gameObject().GetComponent<TeamPlayer>()) receiver->waitForPass = Now() + PASS_WAIT;
  if (cameraScript) cameraScript->SetCameraFocusPosition(mate->position());
  if (gameController) gameController->FreezeFrame(PASS_FREEZE_TIME);
  SetAnimTrigger("Pass");
  Invoke("ApplyPass", passTime, [this] { ApplyPass(); });
  Invoke("CheckIfPassSuccessful", passTime + PASS_CHECK_DELAY, [this] { CheckIfPassSuccessful(); });
}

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
  if (!ball || !teamPlayer || ball->catchedTeam != teamPlayer->team) {
    Log::Info("Pass failed, ball is not in our team");
    return;
  }
  teamPlayer->score += Scores::pass;
  ShowScore(Scores::pass, " pass");
}

void Player::ShowScore(int points, const char* what) const {
  Overlay* hud = overlay.get();
  if (!hud && gameController) hud = gameController->overlay.get();
  if (hud) hud->ShowAddScoreText("+" + std::to_string(points) + what);
}

// ---------------------------------------------------------------------------------------------
// Swipes
// ---------------------------------------------------------------------------------------------

void Player::StartDribble(const PointerEventData* eventData) {
  if (IsCountDown()) return;
  const double now = Now();
  if (cameraScript) cameraScript->disableLook = now;
  if (eventData) {
    const double lock = isGoalKeeper ? kKeeperSwipeLock : kFieldSwipeLock;
    if (!ElapsedAtLeast(now, lastDribbleTime, lock)) return;
    dribbleTouchId = overlay ? overlay->GetTouchId(*eventData) : eventData->pointerId;
    pointerStart = overlay ? overlay->CastEventData(*eventData)
                           : TouchPositionAtIndex(world().services().input, eventData->pointerId);
  } else {
    Log::Info("Event data is null");
  }
  dribbleDirection = Vector2(0.0f);
}

Vector2 Player::DribbleTouchPosition() const {
  return overlay ? overlay->GetTouchById(dribbleTouchId)
                 : TouchPositionAtIndex(world().services().input, dribbleTouchId);
}

void Player::OnDribbleDrag() {
  if (cameraScript) cameraScript->disableLook = Now();
  if (dribbleTouchId == -1) {
    ResetDribble();
    return;
  }
  dribbleDirection = DribbleTouchPosition() - pointerStart;
  const float radius = dribbleJoystick ? PixelWidth(*dribbleJoystick) * 0.5f : 0.0f;
  const float length = glm::length(dribbleDirection);
  SetDribbleKnobs(length > radius && length > 0.0f ? dribbleDirection / length * radius : dribbleDirection);
  // The swipe fires when the knob reaches 90 % of the pad, without waiting for the finger.
  if (JoystickDeflection(dribbleDirection, radius) > SWIPE_FIRE_DEFLECTION) EndDribble();
}

void Player::EndDribble() {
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
  const SwipeClass swipe = ClassifySwipe(SwipeAngle(dribbleDirection, cameraAngleOffset));
  swipeDirection = swipe.name;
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
  lastDribbleTime = Now();
}

void Player::ResetDribble() {
  dribbleTouchId = -1;
  dribbleDirection = Vector2(0.0f);
}

// ---------------------------------------------------------------------------------------------
// Tackle, label, victory
// ---------------------------------------------------------------------------------------------

void Player::Tackle() {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastTackleTime, kTackleLock)) {
    ResetKickState();
    return;
  }
  SetAnimTrigger("Tackle");
  if (catcher) catcher->Tackle();
  lastTackleTime = now;
}

void Player::UpdatePrimaryActionText() {
  if (!primaryActionText) return;
  primaryActionText->text = !HasBall() ? "Tackle" : (isChargingKick ? "Release" : "Shoot");
}

void Player::PlayVictory() {
  Log::Info("Play victory animation");
  SetAnimTrigger("Victory");
}

// ---------------------------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------------------------

void Player::SetAnimBool(const char* name, bool value) const {
  if (Animator* a = animator.get()) a->SetBool(name, value);
}

void Player::SetAnimTrigger(const char* name) const {
  if (Animator* a = animator.get()) a->SetTrigger(name);
}

void Player::SetDribbleKnobs(const Vector2& offsetPixels) const {
  for (const Ref<RectTransform>& knob : {dribbleJoystick, catchJoystick})
    if (knob) knob->anchoredPosition = offsetPixels / PixelsPerUnit(*knob);
}

float Player::DirectionAlpha() const { return joystickDirectionImage ? joystickDirectionImage->color.a : 0.0f; }

void Player::SetDirectionAlpha(float alpha) const {
  if (joystickDirectionImage) joystickDirectionImage->color.a = alpha;
}

void Player::SetKickUIVisible(bool visible) const {
  SetActiveIfChanged(kickCrosshair, visible);
  if (kickPowerSlider) SetActiveIfChanged(ObjectRef(kickPowerSlider->gameObject()), visible);
}

float Player::PixelWidth(const RectTransform& rect) const { return rect.GetScreenRect().size().x; }

float Player::PixelsPerUnit(const RectTransform& rect) const {
  const Canvas* c = rect.canvas();
  const float s = c ? c->scaleFactor() : 1.0f;
  return s > 0.0f ? s : 1.0f;
}

}  // namespace zf
