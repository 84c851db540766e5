#pragma once
// The match camera rig around the user's avatar: a root that follows the avatar on the ground
// and carries the yaw and pitch, with the camera on a child at an offset. Each frame it is in
// one of three modes, by priority: focus on a point (0.75 s after each request), framing the
// scored net after a goal, or free play, where drags on the right half of the screen turn it,
// sprinting widens the field of view and charging a shot narrows it. A popup or the end of the
// match freezes it entirely.

#include "engine/engine.h"

namespace zf {

class Camera;
class MatchState;
class Player;
class PopupHost;
class RectTransform;

class CameraController : public Component {
 public:
  /// How long a focus request holds the camera on its point.
  static constexpr float FOCUS_SECONDS = 0.75f;
  /// How long look drags are ignored after `disableLook`.
  static constexpr float DISABLE_LOOK_SECONDS = 0.5f;

  // --- References (game view) ---
  /// The rig root: follows the avatar and carries the rotation.
  ObjectRef originEntity;
  /// The avatar followed.
  ObjectRef playerEntity;
  /// Scratch object used by Reset.
  ObjectRef tempTransform;
  /// The camera's own object (looks at points from its position).
  ObjectRef cameraTransform;
  /// Its field of view is driven here.
  Ref<Camera> cameraEntity;
  Ref<MatchState> gameController;
  Ref<Player> playerController;
  Ref<PopupHost> popupManager;
  /// Aiming mark on the HUD, placed over `targetTransform`.
  Ref<RectTransform> crosshairTransform;
  /// Aim point in the world.
  ObjectRef targetTransform;

  // --- Tuning ---
  /// Degrees of turn per pixel of drag, before the stored sensitivity factor.
  float sensitivity = 0.2f;
  /// Follow rate of the root, per second.
  float speed = 0.99f;
  /// Each frame the rotation moves frame time / this of the way.
  float rotationSmoothTime = 0.05f;
  float minPitch = -80.0f;
  float maxPitch = 80.0f;

  // Keyboard and gamepad play (touch play never does this): after a while without look input
  // the camera eases round to look toward the ball, or toward the opponents' goal while the
  // user holds it, so that "forward" keeps meaning "toward the play".
  /// Steepest downward look of the goal framing, in degrees.
  float goalFocusMaxPitch = 35.0f;
  /// The ball the camera turns toward.
  ObjectRef ballEntity;
  /// Seconds without look input before the camera starts to follow.
  float autoFollowDelay = 1.0f;
  /// Rate at which the yaw eases toward its follow target, per second.
  float autoFollowRate = 1.5f;
  /// A ball closer than this to the avatar gives no direction to follow.
  float autoFollowMinDistance = 3.0f;
  /// Where a picture is drawn, the camera's own position is kept within x in ±bounds.x and z
  /// in ±bounds.y (inside the walls, out of the stands) by holding the root back; zero keeps
  /// no bounds. Without a picture nothing is held: the headless match stays as it was.
  Vector2 cameraBounds{0.0f};

  // --- State ---
  /// Degrees, -180..180; taken from the root at start.
  float pitch = 0.0f;
  /// Degrees about the vertical axis: the direction the camera looks. The movement joystick is
  /// relative to it.
  float yaw = 0.0f;
  /// Game time stamp: look drags are ignored for 0.5 s after it (the swipe pads set it).
  double disableLook = 0.0;
  /// Game time of the last focus request, and the point to look at.
  double lastCameraFocusTime = 0.0;
  Vector3 cameraFocusPosition{0.0f};
  /// Field of view at start, and the one eased toward.
  float defaultFOV = 60.0f;
  float targetFOV = 60.0f;
  Quaternion targetRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Quaternion currentRotation{1.0f, 0.0f, 0.0f, 0.0f};
  /// A look drag is active, with this finger id (-1 when none).
  bool rotating = false;
  int rotatingTouchId = -1;

  /// Ends any look drag and turns the rig at once to look from the avatar toward the centre
  /// spot; the pitch is kept and the field of view target goes back to the default.
  void Reset();
  /// Looks at `position` for the next 0.75 s (a pass receiver, the ball after a respawn).
  void SetCameraFocusPosition(const Vector3& position);
  /// Adds `zoomFactor` degrees to the field of view at once; it then eases back.
  void ZoomHit(float zoomFactor);
  /// The stored "Sensitivity" setting as a factor: setting / 100 + 1.01.
  float GetSensitivitySetting() const;
  /// After a goal: looks at the score point of the scored net and widens or narrows the view.
  void UpdateCameraFocus();
  /// During a focus request: looks at `cameraFocusPosition` and takes its yaw.
  void UpdateCameraFocusToTarget();
  /// Eases the rig's rotation toward `targetRotation`.
  void LookAtTarget();
  /// Eases the field of view toward `targetFOV`.
  void UpdateCameraFOV();
  /// Moves the root toward the avatar on the ground plane.
  void UpdateCameraPosition();
  /// Holds the root back so that the camera stays within `cameraBounds` (where a picture is drawn).
  void KeepCameraInBounds();

 protected:
  void Start() override;
  void Update() override;

 private:
  void FreePlay();
  void ReadLookTouches(float lookFactor);
  /// The follow mode of keyboard and gamepad play (see autoFollowDelay).
  void AutoFollow();
  /// Whether the follow mode is on: a keyboard or gamepad player with the "CameraFollow" setting on.
  bool AutoFollowOn() const;
  double lastLookInputTime_ = -1.0e9;
  /// The pitch of the rig's layout, which the follow mode eases back to.
  float restPitch_ = 0.0f;
  double Now() const;
  bool started_ = false;
};

/// A touch at screen x is a look touch: x lies right of the screen's half width, the half
/// taken with integer division. A touch exactly on the half is not one.
bool IsLookTouch(float x, int screenWidth);

/// The look sensitivity factor of a stored setting: setting / 100 + 1.01.
float SensitivityFactor(int setting);

/// Degrees the camera turns for a drag of `pixels`: factor × look factor × pixels × sensitivity.
float LookDragDegrees(float pixels, float sensitivity, float settingFactor, float lookFactor);

}  // namespace zf
