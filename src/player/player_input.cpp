// The local user's avatar: reading its input. The joystick finger (left half of the screen),
// the joystick's rules and the dribble pad's swipes.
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

// Turns touches into movement and swipes. ReadTouches claims one finger that begins left of the
// middle (screenWidth / 2 in whole pixels, itself excluded), follows it by activeTouchId until it
// lifts, and derives speed, direction and sprinting from its drag. The dribble pad keeps separate
// state: StartDribble must store the pointer and its start before OnDribbleDrag can measure from
// them and call EndDribble. Drags are measured in screen pixels and become canvas units only when
// a knob is placed.
bool IsJoystickTouch(float x, int screenWidth) { return x < static_cast<float>(screenWidth / 2); }

// Capped at 1: an offset of (30, 40) with radius 80 gives 50 / 80 = 0.625. Without a radius there
// is nothing to divide by, so any movement counts as full deflection.
float JoystickDeflection(const Vector2& offset, float radius) {
  if (radius <= 0.0f) return glm::length(offset) > 0.0f ? 1.0f : 0.0f;
  return std::min(glm::length(offset) / radius, 1.0f);
}

float SwipeAngle(const Vector2& offset, float offsetDeg) {
  float a = std::fmod(std::atan2(offset.y, offset.x) * math::kRadToDeg + offsetDeg, 360.0f);
  // fmod keeps the sign of its input, so a downward swipe with no offset arrives as -90 and
  // becomes 270, the range ClassifySwipe expects.
  if (a < 0.0f) a += 360.0f;
  return a;
}

// Each quarter includes its lower bound and excludes its upper one, so 135 is "left". "right" is
// the fallthrough because it wraps through 0, covering 315 to 360 and 0 to 45. Opposite directions
// carry opposite codes.
SwipeClass ClassifySwipe(float angleDeg) {
  if (angleDeg >= 45.0f && angleDeg < 135.0f) return {"up", 2};
  if (angleDeg >= 135.0f && angleDeg < 225.0f) return {"left", -1};
  if (angleDeg >= 225.0f && angleDeg < 315.0f) return {"down", -2};
  return {"right", 1};
}

void Player::ReleaseJoystick() {
  isTouching = false;
  activeTouchId = -1;
  if (joystickHandle) joystickHandle->anchoredPosition = originalHandlePos;
  if (joystickCircle) joystickCircle->anchoredPosition = originalCirclePos;
  // A negative radius means "not measured yet"; ReadTouches measures again on the next drag.
  joystickRadius_ = -1.0f;
  SetDirectionAlpha(0.0f);
}

// Returns true when the joystick finger was among the touches, including the frame in which it
// lifts, and false without an input service.
bool Player::ReadTouches() {
  const IInput* in = world().services().input;
  if (!in) return false;
  const float dt = FrameTime();
  const bool screenShown = world().services().screenShown;
  float alpha = DirectionAlpha();
  bool handled = false;
  for (const Touch& t : in->touches()) {
    if (!isTouching) {
      // Only a touch that begins here is claimed, so a finger sliding over from the right half
      // never takes the stick.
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
      // Measured once per touch and kept until release. With no circle the radius is 0, which
      // makes any drag a full deflection.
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
      // The factors multiply, so a sprinting keeper who is charging gets the sprint, charge and
      // keeper factors together.
      if (isChargingKick) speed *= CHARGE_SPEED_FACTOR;
      // Any deflection runs at the full target speed.
      targetSpeed = isGoalKeeper ? speed * KEEPER_SPEED_FACTOR : speed;
      // The upward screen axis becomes world z. dir stays relative to the stick, while
      // moveDirection is turned by the camera: an upward drag at yaw 90 moves along +x.
      // TrySendPlayerStateToServer sends dir for a keeper and moveDirection for others.
      dir = math::SafeNormalize(Vector3(d.x, 0.0f, d.y));
      const float yaw = cameraScript ? cameraScript->yaw : 0.0f;
      moveDirection = math::SafeNormalize(math::YawRotation(yaw) * dir);
      // The knob and the pointer only show where the stick is (no touch lands on them).
      if (screenShown) {
        if (joystickHandle) {
          // Holds the knob on the rim: with radius 80, a drag of (120, 0) is drawn at (80, 0).
          // Dividing by length is fine here, since it exceeds a radius that is not negative.
          const Vector2 knob = length * length > radius * radius ? d / length * radius : d;
          joystickHandle->anchoredPosition = knob / PixelsPerUnit(*joystickHandle);
        }
        // Very short drags leave the pointer's last angle alone, as their direction is mostly
        // jitter. A drag to the right gives -90 degrees, a clockwise quarter turn.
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

void Player::StartDribble(const PointerEventData* eventData) {
  if (IsCountDown()) return;
  const double now = Now();
  // Stamped before the lock is tested, so a press refused by the lock still updates disableLook.
  if (cameraScript) cameraScript->disableLook = now;
  if (eventData) {
    const double lock = isGoalKeeper ? kKeeperSwipeLock : kFieldSwipeLock;
    // At 0.45 s after the last dribble a field player passes (0.4) and a keeper is refused (0.5).
    // A refusal keeps the earlier touch id, start and direction.
    if (!ElapsedAtLeast(now, lastDribbleTime, lock)) return;
    dribbleTouchId = overlay ? overlay->GetTouchId(*eventData) : eventData->pointerId;
    pointerStart = overlay ? overlay->CastEventData(*eventData)
                           : TouchPositionAtIndex(world().services().input, eventData->pointerId);
  } else {
    Log::Info("Event data is null");
  }
  dribbleDirection = Vector2(0.0f);
}

// Chooses between overlay and raw input by the same test as StartDribble, so the drag subtracts
// two positions from the same kind of source.
Vector2 Player::DribbleTouchPosition() const {
  return overlay ? overlay->GetTouchById(dribbleTouchId)
                 : TouchPositionAtIndex(world().services().input, dribbleTouchId);
}

void Player::OnDribbleDrag() {
  if (cameraScript) cameraScript->disableLook = Now();
  // An id of -1 means no pointer is held, so there is no position to measure.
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

float Player::PixelWidth(const RectTransform& rect) const { return rect.GetScreenRect().size().x; }

// Falls back to 1 without a canvas or with a scale that is not positive, so callers can divide by
// the result unchecked.
float Player::PixelsPerUnit(const RectTransform& rect) const {
  const Canvas* c = rect.canvas();
  const float s = c ? c->scaleFactor() : 1.0f;
  return s > 0.0f ? s : 1.0f;
}

}  // namespace zf
