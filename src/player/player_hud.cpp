// The local user's avatar: what its HUD shows. The stamina bar, the field or keeper controls,
// the ball arrow, the kick charge, the action label, the points popups and the joystick's look.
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

// Copies play state such as stamina, hasBallInHand and kickHoldTime one way into the widgets, so a
// repeated call changes none of the values it reads. UpdateControlStates goes further and also
// places the catcher and the camera holder. References are tested before use, so a missing widget
// only leaves its own part of the HUD undrawn. SetDribbleKnobs and the two alpha methods serve the
// touch code, which works out the offset and the opacity.
void Player::ShowStamina() {
  // The bar only shows the stamina; the breath and the recovery are the play's (UpdateStamina).
  if (staminaSlider) staminaSlider->SetValueWithoutNotify(stamina);
  if (staminaFillImage) {
    // Clamped because mix extrapolates outside 0 to 1; at 0.25 the fill is a quarter of the way
    // from the empty colour to the original one.
    const float k = math::Clamp01(stamina);
    staminaFillImage->color = glm::mix(EMPTY_STAMINA_COLOR, originalStaminaColor, k);
  }
}

void Player::UpdateControlStates() {
  ObjectRef place = defaultCatcherTransform;
  if (isGoalKeeper) {
    SetActiveIfChanged(keeperShootButton, hasBallInHand);
    SetActiveIfChanged(keeperCatchButton, !hasBallInHand);
    if (hasBallInHand) place = keeperSnapTransform;
    // Overrides the hand position during a charge and for kFacingHold (0.5 s) after a kick: with
    // lastKickTime at 10.0, a call at 10.3 still uses the default place.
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
    // The default perspective wins over the role; the keeper and player offsets apply only to the
    // other settings.
    if (Settings::CameraPerspective == Settings::DEFAULT_CAMERA_PERSPECTIVE)
      holder->localPosition = centerCameraOffset;
    else
      holder->localPosition = isGoalKeeper ? keeperCameraOffset : playerCameraOffset;
  }
}

void Player::UpdateArrowDirectionEntity() {
  GameObject* arrow = arrowDirectionEntity.get();
  Transform* ball = ballEntity.transform();
  if (!arrow || !ball) return;
  // The length includes the height difference, while the yaw uses only x and z. An offset of (3,
  // 0, 0) gives a yaw of 90 and, being longer than 1.5, shows the arrow.
  const Vector3 v = ball->position() - arrow->transform().position();
  const float length = glm::length(v);
  const float yaw = length <= kEpsilon ? 0.0f : std::atan2(v.x, v.z) * math::kRadToDeg;
  arrow->transform().SetRotation(math::YawRotation(yaw));
  SetActiveIfChanged(arrowDirectionEntity, length > kArrowMinDistance);
}

void Player::UpdateKickChargeUI() {
  // The maximum is tested first because it is the divisor; a hold of 0.5 against a maximum of 2
  // fills a quarter.
  if (kickPowerSlider && maxKickHoldTime > 0.0f) kickPowerSlider->SetValueWithoutNotify(kickHoldTime / maxKickHoldTime);
}

void Player::SetKickUIVisible(bool visible) const {
  SetActiveIfChanged(kickCrosshair, visible);
  if (kickPowerSlider) SetActiveIfChanged(ObjectRef(kickPowerSlider->gameObject()), visible);
}

void Player::UpdatePrimaryActionText() {
  if (!primaryActionText) return;
  // Possession is tested before the charge, so without the ball the label stays "Tackle" even if
  // isChargingKick is set.
  primaryActionText->text = !HasBall() ? "Tackle" : (isChargingKick ? "Release" : "Shoot");
}

void Player::ShowScore(int points, const char* what) const {
  Overlay* hud = overlay.get();
  if (!hud && gameController) hud = gameController->overlay.get();
  // Nothing is put between the number and `what`, so the caller supplies the space: 5 and " goal"
  // give "+5 goal".
  if (hud) hud->ShowAddScoreText("+" + std::to_string(points) + what);
}

void Player::SetDribbleKnobs(const Vector2& offsetPixels) const {
  // Both pads get the same offset, each divided by its own canvas scale: 100 pixels at scale 2
  // become 50 units.
  for (const Ref<RectTransform>& knob : {dribbleJoystick, catchJoystick})
    if (knob) knob->anchoredPosition = offsetPixels / PixelsPerUnit(*knob);
}

float Player::DirectionAlpha() const { return joystickDirectionImage ? joystickDirectionImage->color.a : 0.0f; }

void Player::SetDirectionAlpha(float alpha) const {
  if (joystickDirectionImage) joystickDirectionImage->color.a = alpha;
}

}  // namespace zf
