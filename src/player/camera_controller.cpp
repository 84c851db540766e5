/*
 * Steers a third-person camera rig that trails the avatar across the pitch. Each frame picks one
 * of three modes: look at a requested point, frame the goal that was scored in, or free play
 * driven by touches and automatic following. The modes write a target rotation and, except when
 * looking at a point, a target field of view, and shared easing steps bring the rig and the camera
 * toward them. The rig's position then follows the avatar and is corrected by the camera's bounds.
 * Reset bypasses the easing of the rotation, so a kick-off starts already facing the right way.
 */
#include "player/camera_controller.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/ui.h"
#include "platform/input.h"
#include "player/player.h"
#include "rules/match_state.h"
#include "rules/screens.h"
#include "rules/settings.h"
#include "rules/team_player.h"

namespace zf {

// The halving is an integer division and the comparison is strict: on a 1081-pixel screen the
// middle is 540, and a touch exactly there is not a look touch.
bool IsLookTouch(float x, int screenWidth) { return x > static_cast<float>(screenWidth / 2); }

// The added 1.01 keeps a setting of 0 from stopping the look: 0 gives 1.01, 50 gives 1.51, 100
// gives 2.01.
float SensitivityFactor(int setting) { return static_cast<float>(setting) / 100.0f + 1.01f; }

// A plain product, so a lookFactor of 0 blocks the drag and 0.5 halves it: 10 pixels at
// sensitivity 0.1, setting factor 1.51 and look factor 0.5 turn 0.755 degrees.
float LookDragDegrees(float pixels, float sensitivity, float settingFactor, float lookFactor) {
  return settingFactor * lookFactor * pixels * sensitivity;
}

// The focus, look-lock and follow-delay timers all compare against this one clock, so their stamps
// must be taken from game time too.
double CameraController::Now() const { return world().time().gameTime(); }

// Runs its body once. A second run would take a rotation and field of view already changed by play
// as the rest values.
void CameraController::Start() {
  if (started_) return;
  started_ = true;
  // The rig's layout in the view gives the first pitch, yaw and field of view.
  if (Transform* root = originEntity.transform()) {
    const Vector3 e = root->eulerAngles();
    pitch = math::WrapAngle(e.x);
    restPitch_ = pitch;
    yaw = e.y;
    targetRotation = currentRotation = root->rotation();
  }
  if (cameraEntity) defaultFOV = targetFOV = cameraEntity->fieldOfView;
}

void CameraController::Reset() {
  // The avatar may reset the camera at its creation, before this component's first frame.
  Start();
  // Dropping the finger means that one still held down across the reset steers nothing until a new
  // touch begins.
  rotating = false;
  rotatingTouchId = -1;
  if (Transform* avatar = playerEntity.transform()) {
    const Vector3 from = avatar->position();
    if (Transform* temp = tempTransform.transform()) {
      temp->SetPosition(from);
      // Toward the centre spot, where the ball lies at a kick-off.
      temp->LookAt(Vector3(0.0f));
      yaw = temp->eulerAngles().y;
    } else {
      yaw = math::YawOf(-math::Flat(from));
    }
  }
  // Keyboard and gamepad play starts each kick-off looking along the pitch at the opponents'
  // goal, so that "forward" is the attack (touch play keeps the look at the centre spot).
  if (AutoFollowOn() && gameController && playerController && playerController->teamPlayer) {
    const Side team = playerController->teamPlayer->team;
    // Only the sign of the net's x is used, so the view runs parallel to the pitch's length even
    // when the avatar stands off to one side.
    if (const Transform* net = gameController->GetNetPositionBasedOnTeam(Opposite(team)))
      yaw = math::YawOf(Vector3(net->position().x >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f));
  }
  // Target and current are set alike, so the next easing step has no old rotation to swing away
  // from.
  targetRotation = math::Euler(pitch, yaw, 0.0f);
  currentRotation = targetRotation;
  if (Transform* root = originEntity.transform()) root->SetRotation(currentRotation);
  targetFOV = defaultFOV;
}

void CameraController::SetCameraFocusPosition(const Vector3& position) {
  cameraFocusPosition = position;
  lastCameraFocusTime = Now();
}

// Changes the live field of view and leaves targetFOV alone, so the jolt fades as UpdateCameraFOV
// eases back.
void CameraController::ZoomHit(float zoomFactor) {
  if (cameraEntity) cameraEntity->fieldOfView += zoomFactor;
}

float CameraController::GetSensitivitySetting() const { return SensitivityFactor(Settings::Sensitivity); }

// A popup or the end of the game freezes the rig entirely, position included. Otherwise a recent
// focus request outranks the goal framing, which outranks free play.
void CameraController::Update() {
  if (popupManager && popupManager->IsPopupActive()) return;
  if (gameController && gameController->isGameOver) return;
  if (!ElapsedAtLeast(Now(), lastCameraFocusTime, FOCUS_SECONDS)) {
    UpdateCameraFocusToTarget();
  } else if (gameController && gameController->isCameraFocusingScore) {
    UpdateCameraFocus();
  } else {
    FreePlay();
  }
  UpdateCameraPosition();
}

void CameraController::FreePlay() {
  if (world().services().screenShown && crosshairTransform && targetTransform) {
    if (Camera* cam = Camera::main(world())) {
      const Vector3 screen = cam->WorldToScreenPoint(targetTransform.transform()->position());
      crosshairTransform->SetScreenPosition(Vector2(screen.x, screen.y));
    }
  }
  const bool charging = playerController && playerController->isChargingKick;
  float lookFactor = 1.0f;
  if (!ElapsedAtLeast(Now(), disableLook, DISABLE_LOOK_SECONDS))
    lookFactor = 0.0f;
  else if (charging)
    lookFactor = 0.5f;
  // Touches are read first because they set the flag and time stamp that make AutoFollow hold
  // back; both must precede LookAtTarget, which consumes the rotation they produce.
  ReadLookTouches(lookFactor);
  AutoFollow();

  const float dt = world().time().deltaTime();
  const bool sprinting = playerController && playerController->isSprinting;
  targetFOV = math::Lerp(targetFOV, sprinting ? defaultFOV + 7.0f : defaultFOV, math::Clamp01(dt));
  // Runs on top of the pull above at twice its rate, so the two balance: without sprinting, a long
  // charge settles near defaultFOV - 10, not - 15.
  if (charging) targetFOV = math::Lerp(targetFOV, defaultFOV - 15.0f, math::Clamp01(2.0f * dt));
  LookAtTarget();
  UpdateCameraFOV();
}

void CameraController::ReadLookTouches(float lookFactor) {
  const IInput* in = world().services().input;
  if (!in) return;
  const float s = GetSensitivitySetting();
  for (const Touch& t : in->touches()) {
    if (!IsLookTouch(t.position.x, in->screenWidth())) continue;
    // The first finger to begin on the look side owns the look; later ones are ignored while it
    // does.
    if (t.phase == TouchPhase::Began && !rotating) {
      rotating = true;
      rotatingTouchId = t.fingerId;
    }
    if (t.fingerId != rotatingTouchId) continue;
    // Stamped even while the finger rests, so autoFollowDelay counts from the last frame it was
    // held.
    if (rotating) lastLookInputTime_ = Now();
    if (t.phase == TouchPhase::Moved && rotating) {
      yaw += LookDragDegrees(t.deltaPosition.x, sensitivity, s, lookFactor);
      pitch = std::clamp(pitch - LookDragDegrees(t.deltaPosition.y, sensitivity, s, lookFactor), minPitch, maxPitch);
      targetRotation = math::Euler(pitch, yaw, 0.0f);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      rotating = false;
      rotatingTouchId = -1;
    }
  }
}

bool CameraController::AutoFollowOn() const {
  const IInput* in = world().services().input;
  return Settings::CameraFollow && in && in->keyboardOrGamepad();
}

void CameraController::AutoFollow() {
  if (!AutoFollowOn() || rotating || Now() - lastLookInputTime_ < autoFollowDelay) return;
  const Transform* avatar = playerEntity.transform();
  if (!avatar) return;
  Vector3 toward(0.0f);
  const bool holding = playerController && playerController->HasBall();
  if (holding && gameController && playerController->teamPlayer) {
    const Side team = playerController->teamPlayer->team;
    if (const Transform* net = gameController->GetNetPositionBasedOnTeam(Opposite(team)))
      toward = net->position() - avatar->position();
  } else if (const Transform* ball = ballEntity.transform()) {
    toward = ball->position() - avatar->position();
  }
  toward = math::Flat(toward);
  // With the ball almost at the avatar's feet its direction swings wildly, so the yaw stays put.
  if (glm::length(toward) < autoFollowMinDistance) return;
  const float dt = world().time().deltaTime();
  // Yaw is never wrapped while dragging, so the turn is taken as an angle difference: from 350 to
  // 10 degrees is 20, not -340.
  yaw += math::DeltaAngle(yaw, math::YawOf(toward)) * math::Clamp01(dt * autoFollowRate);
  // The tilt goes back to the rig's own too, so a look far up or down does not stay.
  pitch += (restPitch_ - pitch) * math::Clamp01(dt * autoFollowRate);
  targetRotation = math::Euler(pitch, yaw, 0.0f);
}

void CameraController::LookAtTarget() {
  const float dt = world().time().deltaTime();
  // The share of the remaining turn made this frame: 0.02 s with a smooth time of 0.1 gives a
  // fifth. A smooth time of zero or less snaps.
  const float t = rotationSmoothTime > 0.0f ? dt / rotationSmoothTime : 1.0f;
  currentRotation = math::Slerp(currentRotation, targetRotation, t);
  if (Transform* root = originEntity.transform()) root->SetRotation(currentRotation);
}

void CameraController::UpdateCameraFOV() {
  if (!cameraEntity) return;
  const float dt = world().time().deltaTime();
  cameraEntity->fieldOfView = math::Lerp(cameraEntity->fieldOfView, targetFOV, math::Clamp01(dt * 5.0f));
}

void CameraController::UpdateCameraPosition() {
  Transform* root = originEntity.transform();
  Transform* avatar = playerEntity.transform();
  if (!root || !avatar) return;
  const float dt = world().time().deltaTime();
  const float k = math::Clamp01(dt * speed);
  Vector3 p = root->position();
  const Vector3 target = avatar->position();
  // Only x and z follow; the rig keeps its own height when the avatar's changes.
  p.x += (target.x - p.x) * k;
  p.z += (target.z - p.z) * k;
  root->SetPosition(p);
  KeepCameraInBounds();
}

// Bounds are half-extents around the origin, with cameraBounds.y limiting world z; zero or less
// leaves that axis free. The camera is what gets measured but the rig is what moves: with a bound
// of 50 and the camera at x = 53, the rig shifts by -3.
void CameraController::KeepCameraInBounds() {
  if (!world().services().screenShown || (cameraBounds.x <= 0.0f && cameraBounds.y <= 0.0f)) return;
  Transform* root = originEntity.transform();
  Transform* cam = cameraTransform.transform();
  if (!root || !cam) return;
  const Vector3 at = cam->position();
  const float x = cameraBounds.x > 0.0f ? std::clamp(at.x, -cameraBounds.x, cameraBounds.x) : at.x;
  const float z = cameraBounds.y > 0.0f ? std::clamp(at.z, -cameraBounds.y, cameraBounds.y) : at.z;
  if (x == at.x && z == at.z) return;
  root->SetPosition(root->position() + Vector3(x - at.x, 0.0f, z - at.z));
}

void CameraController::UpdateCameraFocusToTarget() {
  if (Transform* cam = cameraTransform.transform()) {
    targetRotation = math::LookRotation(cameraFocusPosition - cam->position());
    // The joystick's frame turns with the camera.
    yaw = math::EulerAngles(targetRotation).y;
  }
  LookAtTarget();
}

// Reads gameController without a check, so it may run only after Update has found it set.
void CameraController::UpdateCameraFocus() {
  const MatchState* gc = gameController.get();
  Transform* cam = cameraTransform.transform();
  Transform* point = gc->goalNet == Side::Red ? gc->redScorePosition.transform() : gc->blueScorePosition.transform();
  if (cam && point) {
    const Vector3 toPoint = point->position() - cam->position();
    // The goal framing looks at the score point, but never steeper than goalFocusMaxPitch and
    // never rolled: a near goal seen from straight above loses the player.
    const Vector3 look = math::EulerAngles(math::LookRotation(toPoint));
    targetRotation = math::Euler(std::min(math::WrapAngle(look.x), goalFocusMaxPitch), look.y, 0.0f);
    const float dt = world().time().deltaTime();
    // Closer than 10 units the view widens by 20 to fit the goal in; farther away it narrows by 30
    // to bring it nearer.
    const float goal = glm::length(toPoint) < 10.0f ? defaultFOV + 20.0f : defaultFOV - 30.0f;
    targetFOV = math::Lerp(targetFOV, goal, math::Clamp01(dt));
  }
  LookAtTarget();
  UpdateCameraFOV();
}

}  // namespace zf
