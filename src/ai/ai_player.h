#pragma once
// The controller of one bot in an offline match: a field player or a goalkeeper. Every frame it
// looks at the same facts the user's avatar sees (the ball and its holder, the nets, the team
// mates, the position markers), decides, and moves its character; it touches the ball only
// through its possession component (Catcher).
//
// One class holds the whole bot: the state machine and movement, the ball decisions (shots,
// passes, sidesteps, tackles, the keeper's throw-out, the kick-off) and the positioning with the
// keeper's guard and dives. The small rules they use are free functions below, tested directly.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/bot_skill.h"
#include "engine/engine.h"
#include "player/curve.h"
#include "rules/side.h"
#include "vocabulary/motion.h"

namespace zf {

class Animator;
class Ball;
class Catcher;
class CharacterMover;
class MatchState;
class MovePoint;
class TeamPlayer;

// ---------------------------------------------------------------------------------------------
// Pure rules.
// ---------------------------------------------------------------------------------------------

/// First words of generated bot names.
inline constexpr std::array<std::string_view, 15> kBotNameFirstWords = {
    "Striker", "Keeper",  "Blazer",  "Shot",   "Turbo",  "Rocket", "Goalie", "Kicker",
    "Sniper",  "Captain", "Phantom", "Chaser", "Legend", "Hunter", "Wizard"};
/// Second words of generated bot names.
inline constexpr std::array<std::string_view, 15> kBotNameSecondWords = {
    "Master", "Pro",   "Boss",    "Hero",    "King",   "Beast",   "Lord",   "Ace",
    "Blitz",  "Storm", "Dribble", "Blaster", "Knight", "Machine", "Warrior"};

/// A bot name from its four draws: indices into the two word lists (clamped to the lists), a
/// number (1..9998) and a coin in 0..1. A coin above 0.5 gives "Striker42", otherwise
/// "StrikerKing42".
std::string ComposeBotName(int firstIndex, int secondIndex, int number, float coin);

/// Power of a bot's pass to a receiver `distance` units away: 1 beyond 10, 0.3 beyond 5,
/// else 0.25.
float PassPower(float distance);

/// A marker is free for the normal positioning when it was never taken (stamp <= 0) or taken
/// more than 4 s before `now`.
bool IsMarkerFree(double lastTakenTime, double now);
/// A marker is free for the kick-off positioning when its stamp lies more than 4 s back (a
/// never-taken marker counts as stamped at 0).
bool IsMarkerRestedForKickOff(double lastTakenTime, double now);
/// The kick-off pick among `count` candidates: (seed + draw) mod count. `count` must be > 0.
std::size_t KickOffMarkerIndex(int randomSeed, int draw, std::size_t count);
/// The normal positioning pick among candidate positions (in list order): keep the `keep`
/// nearest `ball` (stable: equal distances keep list order), then the one of those nearest
/// `net` (stable). None without candidates.
std::optional<std::size_t> PickMarkerNearBall(std::span<const Vector3> candidates, const Vector3& ball,
                                              const Vector3& net, std::size_t keep = 15);

/// Among `mates` (in list order), the one to pass to: farther than `minDistance` from `self`
/// (strictly), nearest to `net` (strictly nearer replaces, so the first wins ties). None when
/// there is no such mate or `self` is strictly nearer the net than it.
std::optional<std::size_t> PickMateCloserToNet(const Vector3& self, std::span<const Vector3> mates, const Vector3& net,
                                               float minDistance = 10.0f);
/// The index of the position nearest `self` (3D; the first wins ties). None when empty.
std::optional<std::size_t> PickNearest(const Vector3& self, std::span<const Vector3> positions);

/// Whether a slide from `self` (the slider's catcher) would knock the ball at `ball` toward
/// the net at `net`: the knock goes along ball minus slider on the ground; it counts when the
/// ball is closer to the net than `reach` and the knock is within `halfAngleDeg` of the way
/// from the ball to the net. A ball straight under the slider counts as not toward it.
bool KnocksTowardNet(const Vector3& self, const Vector3& ball, const Vector3& net, float reach = 18.0f,
                     float halfAngleDeg = 60.0f);

/// Whether a slide started now from `self` (the slider's catcher) still meets the ball at the
/// contact `delay` seconds later: the ball at `ball`, carried on along the ground at
/// `ballVelocity`, then lies closer than `reach` to `self`, and the knock from there does not
/// head for the slider's own net at `ownNet` (see KnocksTowardNet).
bool SlideMeetsBall(const Vector3& self, const Vector3& ball, const Vector3& ballVelocity, const Vector3& ownNet,
                    float delay, float reach);

/// The goal frame a bot must run around: the mouth's centre on the goal line, the net reaching
/// `depth` behind it (away from the pitch centre, along x), `halfWidth` to each side (along z).
struct NetBox {
  Vector3 mouth{0.0f};
  float halfWidth = 1.45f;
  float depth = 1.5f;
};
/// Where to head for now on the way from `self` to `target` (on the ground) so as not to run
/// into the net's frame: `target` when the straight way is clear; else out through the mouth
/// when `self` is in the net, else the front corner of the post on the side to go round.
/// `body` is the runner's radius, `clearance` how far off the frame the corners lie.
Vector3 RouteAroundNet(const Vector3& self, const Vector3& target, const NetBox& net, float body = 0.35f,
                       float clearance = 1.0f);
/// How far outside the net's box (with the body) both ends of a way must lie for WayClearOfNet.
inline constexpr float kNetClearMargin = 0.5f;
/// A cheap bound for RouteAroundNet: true when both ends of the ground way from `self` to
/// `target` lie more than kNetClearMargin beyond one side of the net's box (the frame plus
/// `body`), so that the routing would give `target` itself. False says nothing.
bool WayClearOfNet(const Vector3& self, const Vector3& target, const NetBox& net, float body = 0.35f);

/// The goalkeeper's guard point: `radius` from its net's centre on the line toward the ball, at
/// the height of the net's centre. The net's centre itself when the ball is straight above it.
Vector3 KeeperGuardPoint(const Vector3& net, const Vector3& ball, float radius);

/// Distances from the ball to the goalkeeper's four catch points.
struct CatchDistances {
  float left = 0.0f;
  float right = 0.0f;
  float up = 0.0f;
  float down = 0.0f;
};
/// The dive to take: the catch word ("Left", "Right", "Up", "Down") with the smallest distance
/// below `radius`, "Down" counting double; the earlier word wins ties. "" when none is in reach.
std::string_view ChooseDive(const CatchDistances& d, float radius);

/// What a dive or sidestep does: the strafe impulse (body frame for dives, world axes for
/// sidesteps) and the "ActionDirection" value.
struct StrafeMove {
  Vector3 strafeDirection{0.0f};
  int actionDirection = 2;
};
/// The dive of a catch word; any other word keeps `current` and uses 2.
StrafeMove DiveMove(std::string_view word, const Vector3& current);
/// The sidestep of "left", "right", "up" or "down" for a body whose axes are `right` and
/// `forward`; any other word keeps `current` and uses 2.
StrafeMove SidestepMove(std::string_view word, const Vector3& right, const Vector3& forward, const Vector3& current);
/// The sidestep words in the order they are drawn.
inline constexpr std::array<std::string_view, 4> kSidestepWords = {"left", "right", "up", "down"};

/// The keeper's second dive rule by the signed angle (degrees about the vertical axis) from the
/// body's forward to the ball: within ±10 straight (zero, 2); below −10 (−1, 0, 0) and 1; above
/// 10 (1, 0, 0) and 0; exactly ±10 keeps `current` and uses 2.
StrafeMove KeeperCatchMove(float angleDeg, const Vector3& current);

/// A shot's scatter: three independent uniform reals in −spread..spread, drawn x, then y, then z.
Vector3 DrawShotOffset(Random& random, float spread = 3.0f);

// ---------------------------------------------------------------------------------------------
// The bot.
// ---------------------------------------------------------------------------------------------
class AIPlayer : public Component {
 public:
  // Locks, delays and distances of the ball decisions (seconds, units).
  static constexpr float kSlideTackleLock = 8.0f;
  static constexpr float kSlideTackleDelay = 0.4f;
  static constexpr float kTackleLock = 2.5f;
  static constexpr float kKeeperSlideCheckLock = 2.0f;
  static constexpr float kThrowOutDelay = 1.5f;
  static constexpr float kPassAfterCatchLock = 3.0f;
  static constexpr float kPassAfterPassLock = 6.0f;
  static constexpr float kDribbleLock = 3.0f;
  static constexpr float kWaitForPassWindow = 2.0f;
  static constexpr float kWaitForPassFreeze = 0.4f;
  static constexpr float kShotRange = 30.0f;
  static constexpr float kChaserSlideDistance = 4.0f;
  static constexpr float kChaserTackleDistance = 1.5f;
  /// How long a chaser stays beside a free ball it cannot catch before it slides at it.
  static constexpr float kStuckBallTime = 2.0f;
  static constexpr float kKeeperSlideDistance = 4.0f;
  static constexpr float kPassMinDistance = 10.0f;
  static constexpr float kReceiverStopDistance = 2.0f;
  static constexpr float kDribbleOpponentDistance = 6.0f;
  static constexpr float kMarkerRest = 4.0f;
  static constexpr std::size_t kMarkerCandidates = 15;
  static constexpr float kSprintFactor = 1.55f;

  // Role words.
  /// "Player" (field player) or "Keeper" (set by the match controller on goalkeepers).
  std::string playerType = "Player";
  /// Roster role from the side's purpose list: "Goalie" chases the ball, "Keeper" throws a
  /// caught ball out; any other word plays plain field positioning.
  std::string purpose = "Attack";
  /// Goalkeeper mode: "Attack" (guarding the net) or "Pass" (holding the ball, throwing out).
  std::string action = "Attack";

  // References supplied by the bot's template.
  Ref<MatchState> gameController;
  /// The bot's character mover; without one the bot moves its transform directly.
  Ref<CharacterMover> controller;
  Ref<Ball> ballEntity;
  Ref<Catcher> catcherEntity;
  Ref<TeamPlayer> teamPlayer;
  /// The local user's avatar: the Blue keeper's alternative throw-out receiver.
  ObjectRef mainPlayerEntity;
  Ref<Animator> animator;
  /// The body: its right and forward axes orient strafes, its local frame gives "Horizontal" and
  /// "Vertical". Falls back to the bot's own transform when unset.
  ObjectRef directionEntity;
  /// A spare object the goalkeeper moves as its smoothed guard target.
  ObjectRef tempTransform;
  std::vector<ObjectRef> blueClothes;
  std::vector<ObjectRef> redClothes;
  ObjectRef leftCatchTransform;
  ObjectRef rightCatchTransform;
  ObjectRef upCatchTransform;
  ObjectRef downCatchTransform;

  // Tuning values.
  float maxSpeed = vocab::motion::kRunSpeed;
  float strafeSpeed = 5.0f;
  /// Rate at which the smoothed target follows the target; 25 from the first sprint on.
  float positioningSpeed = 5.0f;
  float acceleration = 10.0f;
  float inertiaDecay = 5.0f;
  /// Speed the bot is pulled toward for 0.5 s after a tackle.
  float kickForce = 0.15f;
  /// Delay from a kick or pass decision to the ball leaving, and least time between two kicks.
  float kickTime = 0.6f;
  float goalieRadius = 5.0f;
  float goalieCatchRadius = 3.0f;
  /// Scatter of a shot, up to this many units per axis around the aimed point.
  float shotSpread = 3.0f;
  /// The goal frames' size (the game view sets them from its pitch): bots run around them.
  float netHalfWidth = 1.45f;
  float netDepth = 1.5f;
  float strafeForce = vocab::motion::kStrafeForce;
  /// Profile of the sidestep impulse over curve time 0..1 (the template may replace it).
  Curve strafeCurve = DefaultStrafeCurve();
  float strafeCurveSpeed = 1.0f;
  /// The strength this bot plays at (Normal: the values above as they are).
  BotSkill skill;

  // State. Public so that the view, the match and tests can read it; the bot writes it.
  /// 0..9999, drawn at start; offsets the kick-off position picks.
  int randomSeed = 0;
  bool hasBall = false;
  /// Where the bot runs to: a marker, the ball or the keeper's spare object; none = stand.
  ObjectRef targetTransform;
  /// Smoothed copy of the target's position that the bot steers to.
  Vector3 targetPosition{0.0f};
  Vector3 moveDirection{0.0f};
  float currentSpeed = 0.0f;
  bool isRunning = false;
  bool isSprinting = false;
  /// Set once the keeper took up its guard; from then on it faces the ball while moving.
  bool isGoalieFocused = false;
  Vector3 strafeDirection{0.0f};
  /// Position on `strafeCurve`; the curve strafe runs while it is at most 1.
  float strafeCurveTime = 0.0f;
  ObjectRef kickToTransform;
  ObjectRef kickToTarget;
  bool isKickOffTeamMateDecided = false;
  // Time stamps in game time.
  double lastKickTime = -1.0;
  double lastPassTime = 0.0;
  double lastKickOffTime = 0.0;
  double lastTimeToFollow = 0.0;
  double lastSprintTime = 0.0;
  double lastGotBall = 0.0;
  double lastDribbleTime = 0.0;
  double lastCatchAttempt = 0.0;
  double positioningTime = -1.0;
  double lastTackleTime = -10.0;
  double lastSlideTime = -10.0;
  /// Stamp of KeeperCatch (its 10 s lock); far back so that the first call may dive.
  double lastCatchTime = -10.0;

  // Set-up and reset.
  /// Creation step: seed, generated name, subscriptions, kit. Runs once when the bot starts.
  void Start() override;
  /// Kick-off reset: stops the run animation, drops targets, clears the kick-off choice.
  void OnReset();
  /// Shows the kit of the bot's side and hides the other.
  void SetSkin();
  /// Sets the roster role word.
  void SetPurpose(std::string p);
  /// A generated display name from the two word lists and a number.
  std::string GenerateRandomUsername();

  // Per-frame steps, in the order Update runs them.
  /// `hasBall` := the ball's holder is this bot's possession component.
  void UpdateBallState();
  /// The field player's decision step: kick-off pass, chasing, shot, positioning, pass,
  /// receiving and sidestep.
  void UpdatePlayerState();
  /// Steers toward the smoothed target with speed, sprint and the animation parameters.
  void UpdateMovement();
  /// Re-draws the sprint choice when its lock ran out.
  void UpdateSprintState();
  /// The decaying strafe in the body frame.
  void UpdateStrafe();
  /// The curve strafe in world axes while its curve time is at most 1.
  void UpdateCurveBasedStrafe();
  /// Turns the bot at once to look along the horizontal part of `direction`; a zero direction
  /// keeps the facing. `speed` is not used.
  void LookAtDirection(const Vector3& direction, float speed = 0.0f);
  /// "Running" and "Sprint" := false.
  void ResetRunState();

  // Ball decisions.
  /// The possession component took the ball.
  void OnCatch();
  /// The ball changed holder: a field bot re-positions at once when the other side won it.
  void OnBallOwnerChange();
  /// Starts a pass to `kickToTransform`: face it, "Kick", ApplyPass after `kickTime`.
  void Pass();
  /// Releases the pass with the power of the distance band.
  void ApplyPass();
  /// Passes to `kickToTarget` under the throw-out's kick lock. Not used by the match logic.
  void PreparePass();
  /// Passes to the mate nearest the attacked net once the pass locks allow.
  void LookForPassOpportunity();
  /// The member of `team` (not this bot) more than 10 units away that is nearest the net
  /// `team` attacks, unless this bot is itself nearer; null when none.
  Transform* GetTeamMateCloserToNet(Side team);
  /// The keeper's receiver: the nearest mate, or on a coin flip the user's avatar for Blue.
  void SelectTeamMateToPass();
  /// A receiver stops and faces the ball for 2 s after a pass was aimed at it.
  void UpdateWaitForPass();
  /// Starts a shot at `kickToTransform`: face it, "Kick", ApplyKick after `kickTime`.
  void Kick();
  /// Shoots at `target` unless the kick lock holds or there is no target.
  void KickTo(ObjectRef target);
  /// Releases the shot at full power with the scatter offset.
  void ApplyKick();
  /// The keeper's throw-out kick when a scheduled run comes due.
  void PrepareKick();
  /// The keeper faces its receiver and schedules PrepareKick after 1.5 s.
  void GetUpAndPass();
  /// A sidestep when an opponent is within 6 units of the ball holder (once per 3 s).
  void DecideForDribble();
  /// Standing tackle, once per 2.5 s.
  void Tackle();
  /// Slide tackle, once per 8 s; the ball contact follows after 0.4 s.
  void SlideTackle();
  /// The slide's ball contact.
  void DoSlideTackle();
  /// The keeper slides when the ball is within 4 units (at least 2 s after its last slide).
  void SlideTackleIfTooClose();
  /// Chooses the kick-off receiver once per reset.
  void DecideForKickOff();
  /// Countdown step at 2: the side kicking off chooses its receivers; the taker faces its
  /// receiver and every other bot the ball.
  void UpdateForKickOff();
  /// A uniformly random element of `positions`; null when empty. Not used by the match logic.
  Transform* GetRandomPosition(const std::vector<ObjectRef>& positions);

  // Positioning and goalkeeper.
  /// Re-chooses a marker every 2 s, or at once on arrival within 3 units.
  void Positioning();
  /// Takes the marker of GetPositionByBall: stamps it and runs there.
  void ApplyPositioning();
  /// The marker to run to now (kick-off phase or by the ball); null without markers.
  MovePoint* GetPositionByBall();
  /// The goalkeeper's decision step.
  void UpdateKeeperState();
  /// Moves the guard point onto the circle around the own net facing the ball.
  void LookToBallAroundNet();
  /// Dives toward the catch point nearest the ball within 0.8 s of a kick.
  void CheckCatchDirection();
  /// Starts a dive in `direction` (2 s lock). `position` is not used.
  void OnCatchWithDirection(std::string_view direction, const Vector3& position);
  /// A dive by the angle to the ball, once per 10 s. Not used by the match logic.
  void KeeperCatch();
  /// The member of `team` nearest this bot (itself excluded); null when none.
  GameObject* GetTeamMate(Side team);
  /// The transform of GetTeamMate(team); null when none.
  Transform* GetTeamMatePosition(Side team);

 protected:
  /// The per-frame step: idle, countdown, pass freeze, role step, movement and strafes.
  void Update() override;
  /// Unsubscribes from the ball, the team membership and the possession component.
  void OnDestroy() override;

 private:
  /// What one Update reads again and again, looked up once at its start: the referenced
  /// components (each null when its target is gone; nothing an Update does destroys one) and
  /// the frame's clocks. Good for that Update only.
  struct Frame {
    MatchState* game = nullptr;
    Ball* ball = nullptr;
    Catcher* catcher = nullptr;
    TeamPlayer* member = nullptr;
    Animator* animator = nullptr;
    CharacterMover* mover = nullptr;
    double now = 0.0;
    float dt = 0.0f;
  };
  Frame Resolve() const;
  // The per-frame steps on a resolved frame; the public steps above resolve one and call these.
  void UpdateBallState(const Frame& f);
  /// Keeps the ball's ground speed as this bot sees it from frame to frame.
  void TrackBall(const Frame& f);
  void UpdatePlayerState(const Frame& f);
  void Positioning(const Frame& f);
  void UpdateWaitForPass(const Frame& f);
  void UpdateKeeperState(const Frame& f);
  void LookToBallAroundNet(const Frame& f);
  void CheckCatchDirection(const Frame& f);
  void SlideTackleIfTooClose(const Frame& f);
  void UpdateMovement(const Frame& f);
  void UpdateSprintState(const Frame& f, const Transform* target);
  void UpdateCurveBasedStrafe(const Frame& f);
  void UpdateStrafe(const Frame& f);
  void Move(const Frame& f, const Vector3& displacement);
  /// Whether turning the bot cannot change where its next move takes it.
  bool TurnLeavesMoveAlone(const Frame& f) const;

  double Now() const;
  /// This bot's side takes the coming kick-off.
  bool IsKickOffSide() const;
  Transform& Body() const;
  Transform* OpponentNet() const;
  Transform* OwnNet() const;
  double nearFreeBallSince_ = -1.0;
  /// The next point on the way from `from` to `to` that keeps clear of both goal frames.
  Vector3 RouteAroundNets(const MatchState* game, const Vector3& from, const Vector3& to) const;
  /// A slide from here now would knock the ball toward this bot's own net.
  bool SlideWouldHitOwnNet() const;
  /// A slide started now reaches the ball, where its current speed carries it by the contact,
  /// and knocks it away from the own net there.
  bool SlideWouldMeetBall() const;
  /// The pass and the shot toward the target chosen at their decision.
  void ApplyPassTo(const ObjectRef& receiver);
  void ApplyKickAt(const ObjectRef& target);
  Vector3 ballSeen_{0.0f};
  double ballSeenAt_ = -1.0;
  Vector3 ballVelocity_{0.0f};
  void FaceBall();
  void FaceTransform(const ObjectRef& target);
  void Trigger(std::string_view name);

  // Lists the per-frame decisions fill and reuse, so a frame allocates nothing.
  std::vector<Transform*> mateScratch_;
  std::vector<Vector3> positionScratch_;
  std::vector<MovePoint*> markerScratch_;
  std::vector<MovePoint*> candidateScratch_;
  std::vector<MovePoint*> ownMarkerScratch_;

  uint64_t ballCatchSubscription_ = 0;
  uint64_t catcherSubscription_ = 0;
  uint64_t resetSubscription_ = 0;
};

}  // namespace zf
