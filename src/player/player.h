#pragma once
// The controller of the one avatar the user steers: the floating movement joystick on the left
// half of the screen, speed with inertia, sprint and stamina, the strafe impulse of a swipe,
// facing, the control panel for a field player or a goalkeeper, the arrow toward the ball, the
// snapshot sent to the room server; and the actions on the ball: charging and releasing a shot,
// passing to the nearest team mate, the dribble swipe (a goalkeeper's dive), the tackle, the
// action button's label and the victory animation.
//
// It reads touches and keys from the world's input service once per frame. The HUD controls
// (action button, pass button, swipe pads) call the public operations; the view wires them.
// Every reference is supplied by the game view and may be absent; each use checks it.
//
// One concern a file: player.cpp (life, frame, movement, facing, actions), player_input.cpp
// (touches, joystick, swipes), player_stamina.cpp, player_hud.cpp, player_snapshot.cpp; the
// shared tuning is player_tuning.h.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "player/curve.h"
#include "rules/player_sync_data.h"
#include "vocabulary/motion.h"

namespace zf {

class Animator;
class AudioSource;
class CameraController;
class CameraShake;
class Catcher;
class CharacterMover;
class MatchState;
class Image;
class MatchAuthority;
class Overlay;
class RectTransform;
class Slider;
class TeamPlayer;
class Text;
struct PointerEventData;

class Player : public Component {
 public:
  // --- References (game view) ---
  /// The avatar's possession component.
  Ref<Catcher> catcher;
  Ref<TeamPlayer> teamPlayer;
  /// The avatar's character mover.
  Ref<CharacterMover> controller;
  Ref<MatchState> gameController;
  Ref<CameraController> cameraScript;
  Ref<CameraShake> cameraShake;
  Ref<Overlay> overlay;
  /// The room session; absent or disconnected offline.
  Ref<MatchAuthority> matchAuthority;
  Ref<Animator> animator;
  /// Carries the avatar's facing; turned about the vertical axis only.
  ObjectRef directionEntity;
  /// The ball's object.
  ObjectRef ballEntity;
  /// The ground arrow near the avatar that points at the ball.
  ObjectRef arrowDirectionEntity;
  /// The two points on the avatar where the possession component is placed.
  ObjectRef defaultCatcherTransform;
  ObjectRef keeperSnapTransform;
  /// The camera rig's child whose local position is the camera offset.
  ObjectRef verticalCameraHolder;
  Ref<AudioSource> breathSound;
  /// The point from which team-mate distances are measured for a pass.
  ObjectRef passRadius;

  // --- HUD (game view) ---
  /// The movement joystick: its ring (whose width gives the stick radius), its knob (a child
  /// of the ring) and a pointer that shows the direction.
  Ref<RectTransform> joystickCircle;
  Ref<RectTransform> joystickHandle;
  Ref<RectTransform> joystickDirection;
  /// The pointer's image; its alpha is animated.
  Ref<Image> joystickDirectionImage;
  /// The field player's and the goalkeeper's control panels.
  ObjectRef playerControls;
  ObjectRef keeperControls;
  /// Goalkeeper panel: the catch pad without the ball in hand, the shoot button with it.
  ObjectRef keeperCatchButton;
  ObjectRef keeperShootButton;
  /// The 0..1 stamina bar and its fill.
  Ref<Slider> staminaSlider;
  Ref<Image> staminaFillImage;
  /// The fill's colour at full stamina.
  Color originalStaminaColor{0.2f, 0.85f, 0.3f, 1.0f};
  /// The charge bar and the aiming mark, shown while a shot is charged.
  Ref<Slider> kickPowerSlider;
  ObjectRef kickCrosshair;
  /// The action button's label: "Tackle", "Shoot" or "Release".
  Ref<Text> primaryActionText;
  /// The knobs of the dribble pad (field player) and the catch pad (goalkeeper); both move
  /// together.
  Ref<RectTransform> dribbleJoystick;
  Ref<RectTransform> catchJoystick;

  // --- Tuning ---
  /// Running speed, units per second.
  float maxSpeed = vocab::motion::kRunSpeed;
  /// Facing turn rate (interpolation factor per second).
  float turnSpeed = 10.0f;
  /// Rate at which the current speed approaches the target speed.
  float acceleration = 10.0f;
  /// Rate at which the target speed falls off without stick input or after a tackle.
  float inertiaDecay = 5.0f;
  /// Target speed held during the 0.5 s after a tackle (a speed, despite its name).
  float kickForce = 0.15f;
  /// Stamina drained per second of sprinting.
  float staminaDecay = 0.2f;
  /// Base stamina recovery per second.
  float staminaRecovery = 0.1f;
  float sprintSpeedMultiplier = vocab::motion::kSprintMultiplier;
  /// Scale of the strafe impulse.
  float strafeForce = vocab::motion::kStrafeForce;
  /// Curve time run through per second.
  float strafeCurveSpeed = 1.0f;
  /// Strafe profiles over curve time 0..1: forward/backward sidestep, left/right sidestep,
  /// goalkeeper dive.
  Curve strafeCurve = DefaultStrafeCurve();
  Curve sideDribbleCurve = DefaultSideDribbleCurve();
  Curve goalKeeperCurve = DefaultGoalKeeperCurve();
  /// Camera offsets: the "Center" perspective, a goalkeeper, a field player.
  Vector3 centerCameraOffset{0.0f, 0.0f, 0.0f};
  Vector3 keeperCameraOffset{0.0f, 0.0f, 0.0f};
  Vector3 playerCameraOffset{0.75f, 0.0f, 0.0f};
  /// Least time between two snapshots to the room server.
  float sendInterval = vocab::motion::kSnapshotIntervalSeconds;
  /// Delay from the kick decision to the ball leaving the foot.
  float kickTime = 0.6f;
  /// Delay from the pass decision to the ball leaving the foot.
  float passTime = 0.4f;
  /// Longest charge; reaching it releases the shot.
  float maxKickHoldTime = 1.5f;
  /// Team mates at this distance or farther are not passed to.
  float maxPassRadius = 15.0f;
  /// Degrees added to a swipe's angle before it is classified.
  float cameraAngleOffset = 0.0f;

  // --- Rules: the design's fixed values ---
  /// Joystick deflection (a fraction of the ring's half-width) above which the avatar runs
  /// and the direction pointer lights up.
  static constexpr float RUN_DEFLECTION = 0.1f;
  /// Deflection above which a push sprints (a full push).
  static constexpr float SPRINT_DEFLECTION = 0.98f;
  /// Stamina a sprint needs (more than this).
  static constexpr float SPRINT_MIN_STAMINA = 0.05f;
  /// Seconds after the last out-of-breath stamp before the avatar may sprint again.
  static constexpr double SPRINT_STAMINA_LOCK = 3.0;
  /// Speed factor while a shot is charged (the same 0.05 as the stamina floor).
  static constexpr float CHARGE_SPEED_FACTOR = 0.05f;
  /// A goalkeeper's target speed as a fraction of a field player's.
  static constexpr float KEEPER_SPEED_FACTOR = 0.5f;
  /// The direction pointer's alpha while running and at rest, and the rate it eases at.
  static constexpr float POINTER_ALPHA_RUNNING = 1.0f;
  static constexpr float POINTER_ALPHA_RESTING = 0.5f;
  static constexpr float POINTER_ALPHA_RATE = 10.0f;
  /// Least squared drag (pixels²) that turns the direction pointer.
  static constexpr float POINTER_TURN_MIN_DRAG_SQUARED = 0.001f;
  /// Below this stamina the avatar is out of breath; checked at most once per interval (s).
  static constexpr float BREATH_STAMINA = 0.1f;
  static constexpr double BREATH_CHECK_INTERVAL = 1.0;
  /// The breath sound plays when a draw from 0..99 is above this, at a pitch in the range.
  static constexpr int BREATH_DRAW_ABOVE = 50;
  static constexpr float BREATH_PITCH_MIN = 0.9f;
  static constexpr float BREATH_PITCH_MAX = 1.1f;
  /// Stamina recovery factors: not sprinting; sprinting below RECOVERY_LOW_STAMINA; sprinting.
  static constexpr float RECOVERY_FACTOR_RESTING = 5.0f;
  static constexpr float RECOVERY_FACTOR_LOW = 3.0f;
  static constexpr float RECOVERY_FACTOR_SPRINTING = 1.0f;
  static constexpr float RECOVERY_LOW_STAMINA = 0.5f;
  /// The stamina fill's colour when stamina is empty (it blends to originalStaminaColor).
  static constexpr Color EMPTY_STAMINA_COLOR{1.0f, 0.0f, 0.0f, 1.0f};
  /// Turn rate factor while facing a strafe.
  static constexpr float STRAFE_TURN_FACTOR = 0.25f;
  /// A field player's left or right sidestep: forward and sideways parts of its direction.
  static constexpr float SIDESTEP_FORWARD = vocab::motion::kSidestepForward;
  static constexpr float SIDESTEP_SIDEWAYS = vocab::motion::kSidestepSideways;
  /// Shot power from the charge time: a tap shorter than QUICK_TAP_TIME is a medium shot, a
  /// charge shorter than SHORT_CHARGE_TIME a soft one, longer charges give their time up to
  /// MAX_SHOT_POWER.
  static constexpr float QUICK_TAP_TIME = 0.1f;
  static constexpr float QUICK_TAP_POWER = 0.5f;
  static constexpr float SHORT_CHARGE_TIME = 0.35f;
  static constexpr float SHORT_CHARGE_POWER = 0.35f;
  static constexpr float MAX_SHOT_POWER = vocab::motion::kMaxShotPower;
  /// A pass leaves with the last shot's power kept within this range.
  static constexpr float PASS_MIN_POWER = 0.35f;
  static constexpr float PASS_MAX_POWER = 0.6f;
  /// The hit-stop (MatchState::FreezeFrame), camera shake (duration, intensity) and zoom
  /// hit (degrees) of a kick and of a pass.
  static constexpr float KICK_FREEZE_TIME = 0.2f;
  static constexpr float KICK_SHAKE_DURATION = 0.1f;
  static constexpr float KICK_SHAKE_INTENSITY = 0.1f;
  static constexpr float KICK_ZOOM_HIT = -2.0f;
  static constexpr float PASS_FREEZE_TIME = 0.1f;
  static constexpr float PASS_SHAKE_DURATION = 0.05f;
  static constexpr float PASS_SHAKE_INTENSITY = 0.1f;
  static constexpr float PASS_ZOOM_HIT = -1.0f;
  /// How long the chosen team mate waits for the pass.
  static constexpr double PASS_WAIT = 0.5;
  /// How long after the ball leaves the foot the pass is judged.
  static constexpr float PASS_CHECK_DELAY = 1.0f;
  /// A swipe fires when its knob passes this fraction of the pad's radius; a swipe shorter
  /// than SWIPE_MIN_PIXELS is ignored.
  static constexpr float SWIPE_FIRE_DEFLECTION = 0.9f;
  static constexpr float SWIPE_MIN_PIXELS = 1.0f;

  // --- State ---
  /// The avatar is its team's goalkeeper (set by the room session; cleared offline).
  bool isGoalKeeper = false;
  /// Online: the room names this user as the ball owner (set by the room session).
  bool hasBallInHand = false;
  /// A movement-joystick touch is active, with this finger id (-1 when none).
  bool isTouching = false;
  int activeTouchId = -1;
  /// Screen position where the movement touch began.
  Vector2 startTouchPos{0.0f};
  /// Rest positions of the knob and the ring, taken at creation.
  Vector2 originalHandlePos{0.0f};
  Vector2 originalCirclePos{0.0f};
  /// Speed applied this frame, and the speed it approaches.
  float currentSpeed = 0.0f;
  float targetSpeed = 0.0f;
  /// Normalised stick direction in screen terms: (x offset, 0, y offset).
  Vector3 dir{0.0f};
  /// World direction of motion: `dir` turned by the camera yaw; zero while the stick is idle.
  Vector3 moveDirection{0.0f};
  /// The stick is deflected more than 10 %.
  bool isRunning = false;
  bool isSprinting = false;
  /// 0..1.
  float stamina = 1.0f;
  /// Last time the out-of-breath check fired (game time).
  double lastStaminaFinishTime = -10.0;
  /// The current strafe impulse: its direction and its position on the curve (runs while <= 1).
  Vector3 strafeDirection{0.0f};
  float strafeCurveTime = 0.0f;
  /// Last time a snapshot went to the room session (game time).
  double lastSentTime = 0.0;

  /// A shot is being charged; seconds charged so far; the power handed to the possession
  /// component.
  bool isChargingKick = false;
  float kickHoldTime = 0.0f;
  float kickPower = 0.0f;
  /// Game time stamps of the last kick decision, tackle, press of the action button and
  /// completed swipe.
  double lastKickTime = 0.0;
  double lastTackleTime = 0.0;
  double lastChargeStartTime = -10.0;
  double lastDribbleTime = 0.0;
  /// Receiver of the current pass.
  ObjectRef passTeamMate;
  /// Pointer id of the swipe in progress (-1 when none), where it began and its offset.
  int dribbleTouchId = -1;
  Vector2 pointerStart{0.0f};
  Vector2 dribbleDirection{0.0f};
  /// Last swipe: "none", "up", "down", "left" or "right".
  std::string swipeDirection = "none";

  // --- Movement ---
  /// Through the reset event of `teamPlayer` at each kick-off: speeds zero, stamina full,
  /// joystick released.
  void OnReset();
  /// Ends the movement touch and puts the joystick back at rest.
  void ResetMovement();
  /// The stamina bar (once per frame where something draws it; player_hud.cpp).
  void ShowStamina();
  /// Breath sound and stamina recovery (once per frame; player_stamina.cpp).
  void UpdateStamina();
  /// Shows the panel of the avatar's role, places the possession component and sets the camera
  /// offset (once per frame).
  void UpdateControlStates();
  /// Turns the avatar toward its motion, or toward the camera's look while charging, just after
  /// a kick or swipe, during the countdown and for a goalkeeper without the ball.
  void SetDirection();
  /// Runs the strafe impulse along its curve (once per frame while the curve time is <= 1).
  void UpdateStrafe();
  /// Points the ground arrow at the ball; shown only farther than 1.5 units from it.
  void UpdateArrowDirectionEntity();
  /// Sends a snapshot to the room session when `sendInterval` has passed since the last one.
  void TrySendPlayerStateToServer();
  /// Facing: eases toward the camera's yaw.
  void LookAtCameraDirection();
  /// Facing: eases toward `moveDirection`.
  void LookAtMoveDirection();
  /// Facing: eases toward `strafeDirection` at a quarter of the turn rate.
  void LookAtStrafeDirection();
  /// Faces the camera's look at once and takes it as the direction of motion.
  void TurnToCameraDirection();
  /// True while the possession component holds the ball.
  bool HasBall() const;

  // --- Ball actions ---
  /// The action button's press (and the space bar): starts a charge with the ball, tackles
  /// without it; a second press within 0.25 s only cancels.
  void StartKickCharge();
  /// The action button's release: shoots with the charge so far, unless a tackle came within
  /// 0.75 s or the ball is gone.
  void EndKickCharge();
  /// Advances the charge; reaching `maxKickHoldTime` releases the shot (once per frame).
  void UpdateKickCharge();
  /// The charge bar's value (once per frame).
  void UpdateKickChargeUI();
  /// Drops any charge: power 0, bar and crosshair hidden.
  void ResetKickState();
  /// The kick decision: a hit-stop, and the ball leaves the foot `kickTime` later.
  void Kick();
  /// Scheduled by Kick: shakes and zooms, and kicks with the power of the charge.
  void ApplyKick();
  /// The pass button (and the R key): passes to the nearest team mate within `maxPassRadius`.
  void Pass();
  /// The nearest team mate (not this avatar) closer than `maxPassRadius` to `passRadius`, or
  /// null.
  Transform* GetClosestTeammate() const;
  /// Scheduled by Pass: kicks toward the receiver.
  void ApplyPass();
  /// Scheduled 1 s after the pass leaves: scores the pass when the side still holds the ball.
  void CheckIfPassSuccessful();
  /// The swipe pad's pointer-down (`eventData` may be null).
  void StartDribble(const PointerEventData* eventData);
  /// The swipe pad's drag: moves the pad knobs; fires the swipe at 90 % of the pad radius.
  void OnDribbleDrag();
  /// The swipe pad's pointer-up (or a drag far enough): sidestep, or a goalkeeper's dive.
  void EndDribble();
  /// Disarms the swipe.
  void ResetDribble();
  /// Tackles through the possession component; locked for 1.25 s after the last one.
  void Tackle();
  /// The action button's label (once per frame).
  void UpdatePrimaryActionText();
  /// The victory animation, when the user scores for their own side.
  void PlayVictory();

 protected:
  /// The creation step, before the first frame: records the joystick's rest positions, resets
  /// the camera, names the avatar after the signed-in user and subscribes to its reset event.
  void Start() override;
  void OnDestroy() override;
  void Update() override;

 private:
  double Now() const;
  float FrameTime() const;
  bool IsCountDown() const;
  void SetAnimBool(const char* name, bool value) const;
  void SetAnimTrigger(const char* name) const;
  void SetDribbleKnobs(const Vector2& offsetPixels) const;
  Vector2 DribbleTouchPosition() const;
  void SetDirectionAlpha(float alpha) const;
  float DirectionAlpha() const;
  void ReleaseJoystick();
  bool ReadTouches();
  void Move(bool handled);
  void SetKickUIVisible(bool visible) const;
  void ShowScore(int points, const char* what) const;
  void EaseFacingToward(const Quaternion& target, float rate);
  float PixelWidth(const RectTransform& rect) const;
  float PixelsPerUnit(const RectTransform& rect) const;

  /// Half the ring's width in pixels, the stick's full reach. Owner: ReadTouches(). Taken at
  /// its first use after the ring was placed under a finger; forgotten when the ring is placed
  /// again or goes back to rest (negative: not taken).
  float joystickRadius_ = -1.0f;
  Event<>::Id resetSubscription_ = 0;
  Ref<TeamPlayer> subscribedTeamPlayer_;
  // Reused by GetClosestTeammate each frame, so it allocates nothing.
  mutable std::vector<Transform*> mateScratch_;
  mutable std::vector<Vector3> positionScratch_;
};

// ---------------------------------------------------------------------------------------------
// Rules of the avatar's controls, as pure functions.
// ---------------------------------------------------------------------------------------------

/// A touch that begins at screen x starts the movement joystick: x lies left of the screen's
/// half width, the half taken with integer division (an odd width loses its half pixel).
bool IsJoystickTouch(float x, int screenWidth);

/// Stick deflection 0..1: the offset's length over the ring radius, capped at 1.
float JoystickDeflection(const Vector2& offset, float radius);

/// Sprint is allowed this frame: active play after the countdown, a deflection above 0.98,
/// stamina above 0.05 and more than 3 s since the last out-of-breath check.
bool CanSprint(bool gameActive, int countDown, float deflection, float stamina, double sinceStaminaFinish);

/// The shot power of a charge of `holdTime` seconds: a tap (< 0.1) gives 0.5, up to 0.35 gives
/// 0.35, then the charge time itself, capped at 0.6.
float ShotPower(float holdTime);

/// A swipe's angle in degrees 0..360: atan2 of the offset plus `offsetDeg`, wrapped.
float SwipeAngle(const Vector2& offset, float offsetDeg);

/// A swipe's class and its action direction (2 up, -1 left, -2 down, 1 right).
struct SwipeClass {
  std::string name;
  int actionDirection = 0;
};
/// "up" for 45 <= a < 135, "left" for 135 <= a < 225, "down" for 225 <= a < 315, else "right".
SwipeClass ClassifySwipe(float angleDeg);

/// Direction of the strafe impulse of a swipe, from the facing's forward and right axes. A
/// goalkeeper dives sideways, forward for "down" and stays in place for "up"; a field player
/// sidesteps 1.5 sideways with 0.2 forward, forward for "up" and backward for "down".
Vector3 StrafeDirectionFor(const std::string& swipe, bool goalKeeper, const Vector3& forward, const Vector3& right);

/// Index of the nearest of `positions` to `from` that is strictly closer than `maxRange`
/// (the first on a tie), or -1.
int ClosestWithin(const std::vector<Vector3>& positions, const Vector3& from, float maxRange);

}  // namespace zf
