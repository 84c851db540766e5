#pragma once
// The match ball: a sphere that is either free (rolling under physics), held by one avatar's
// Catcher (physics off, carried along by script) or frozen after a goal (hidden at the
// origin). The ball keeps the rules of ownership and their timing locks; who decides to
// catch, kick or tackle is the Catcher's owner.

#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/physics.h"
#include "rules/side.h"
#include "vocabulary/motion.h"
#include "vocabulary/pitch.h"

namespace zf {

class AudioSource;
class Catcher;
class MatchState;
class GameSettings;
class MatchAuthority;
class ParticleSystem;
class RectTransform;
class TeamPlayer;
class TrailRenderer;

/// The physics layer the ball's object lives on; every Catcher searches this layer.
constexpr int kBallLayer = 8;

/// The ball's body as the game view builds it. The values are tuned for the kick impulses of
/// the Catcher (force 30 × power), see docs/ball.md.
struct BallBodyDef {
  float radius = vocab::pitch::kBallRadius;
  float mass = vocab::motion::kBallMass;
  float drag = 0.5f;
  float angularDrag = 0.8f;
  float bounciness = 0.55f;
  float friction = 0.6f;
  int layer = kBallLayer;
};

/// Adds the ball's Rigidbody (with continuous collision, so a full-power shot cannot pass
/// through a post or a border) and SphereCollider to `obj` and puts it on the ball's layer.
void AddBallBody(GameObject& obj, const BallBodyDef& def = BallBodyDef());

/// Where the ball's screen marker goes for a screen point (x, y in pixels from the
/// bottom-left, z the depth): the point itself while it lies on a `width` × `height` screen
/// in front of the camera and the ball is free, else `offScreenPos`.
Vector3 BallTargetScreenPosition(const Vector3& screenPoint, float width, float height, bool held,
                                 const Vector3& offScreenPos);

/// What a kick was meant to be. The possession component that kicks says so, so that the next
/// touch can be announced as a completed pass or as a keeper's save.
enum class KickIntent {
  None,          ///< a clearance, a slide tackle's knock, anything else
  Pass,          ///< toward a team mate
  Shot,          ///< toward the opponents' net, wide of its mouth
  ShotOnTarget,  ///< toward the opponents' net, on a path that crosses its mouth
};

class Ball : public Component {
 public:
  /// Whether some live ball of `world` may be caught now: free, out of its catch locks, and
  /// catchable. When none may, no possession component needs to look. Main thread only.
  static bool AnyCatchable(const World& world);

  // References supplied by the game view.
  /// The object of the Catcher that holds the ball; none while free.
  ObjectRef catcherEntity;
  /// Marker drawn on the ground under the ball.
  ObjectRef ballGround;
  /// The visible model, a child rolled while the ball is dribbled.
  ObjectRef ballModel;
  /// Screen-space marker over the ball (optional).
  Ref<RectTransform> ballTarget;
  Ref<ParticleSystem> chargeEffect;
  Ref<ParticleSystem> smallEnergy;
  Ref<MatchState> gameController;
  /// Told of catches, tackles and kicks; a room server decides them online.
  Ref<MatchAuthority> matchAuthority;
  Ref<GameSettings> gameSettings;
  Ref<AudioSource> bounceSound;
  Ref<AudioSource> hitSound;
  Ref<AudioSource> groundSound;
  /// Played at every kick that leaves the foot harder than a pass.
  Ref<AudioSource> kickSound;
  /// Played at kicks up to `passSoundMaxForce`: passes and light touches.
  Ref<AudioSource> passSound;
  /// The hardest kick that still sounds like a pass (a pass is at most 0.6 of a catcher's force of 30).
  float passSoundMaxForce = 18.0f;
  Ref<TrailRenderer> trailRenderer;
  /// The ball's own body and collider; found on the ball's object at creation when unset.
  Ref<Rigidbody> rigidbodyComponent;
  Ref<Collider> colliderComponent;

  // State and tuning.
  /// Side of the holder; none while free.
  std::optional<Side> catchedTeam;
  /// Rate at which a held ball follows its holder.
  float speed = 5.0f;
  /// Its y is the height of the ground marker.
  Vector3 offset{0.0f, 0.01f, 0.0f};
  /// Reset position relative to the centre spot (the world origin).
  Vector3 spawnOffset{0.0f, 0.35f, 0.0f};
  /// Position at the start of the last held frame (rolling of the model).
  Vector3 previousPosition{0.0f};
  /// Last avatar that caught, tackled or slide-tackled the ball; never cleared.
  Ref<TeamPlayer> lastTouchedBy;
  /// Screen position that hides the screen marker.
  Vector3 offScreenPos{-8000.0f, -8000.0f, 0.0f};
  /// Game time stamps.
  double lastLeaveTime = 0.0;
  double lastCatchTime = 0.0;
  double lastSlideTackleTime = 0.0;
  double lastDribbleTime = 0.0;
  double lastKickTime = 0.0;
  /// Online: the ball's position comes from the room server.
  bool controlledByNetwork = false;
  /// A free ball may be caught by proximity.
  bool canCatch = true;
  /// Point near the holder's foot that a long-held ball is drawn to.
  Vector3 feetKickVector{0.0f};
  /// Position at the end of the last frame (trail).
  Vector3 lastPosition{0.0f};
  /// Squared distance per frame above which the trail is cleared.
  float teleportThreshold = 0.5f;
  float footKickSpeed = 1.0f;
  float footDecaySpeed = 5.0f;

  /// Raised whenever the holder changes through a catch, tackle or slide tackle.
  /// ClearBallOwner() and Reset() remove every subscriber; Freeze() keeps them.
  Event<> onCatchEvent;

  /// A catch request: refused ("Catched too soon") within 0.1 s of the last catch, ignored
  /// while someone holds the ball, otherwise the catcher takes it.
  void CatchedBy(Catcher& catcher, TeamPlayer& player);
  /// Online: least time between two claims of a free ball sent to the room server (seconds).
  static constexpr double kCatchClaimInterval = 0.25;
  /// Online: when this game last claimed the free ball.
  double lastCatchClaimTime = -1.0e9;
  /// Gives the ball to `catcher` without the guards of CatchedBy.
  void DoCatchBy(Catcher& catcher, TeamPlayer& player);
  /// A tackle. Online it only reports to the room server. Offline it takes the ball from its
  /// holder (or a free ball) unless caught within 1.5 s or the catch-state guard fails.
  void TackledBy(Catcher& catcher, TeamPlayer& player);
  /// A slide tackle: knocks the ball away from the slider with force 10 (held or free), under
  /// the same guards as a tackle. The slider does not take the ball.
  void SlideTackleBy(Catcher& catcher, TeamPlayer& player);
  /// The timing guard for catches and tackles: more than 0.25 s since the last leave, more
  /// than 1 s since the last dribble mark and since the last slide tackle.
  bool CheckCatchState() const;
  /// Kicks a held ball along `direction` with an impulse of `direction` × `force`; a free
  /// ball is left alone.
  void Kick(const Vector3& direction, float force);
  /// Releases the ball from any holder and pushes it along `direction` × `force`.
  void DoKick(const Vector3& direction, float force);
  /// A foot touch during a dribble: a long-held ball is drawn to `feetVector`. The speed
  /// argument is kept for the callers; the ball's own `footKickSpeed` sets the pull.
  void FeetKick(const Vector3& feetVector, float footKickSpeed);
  /// Marks a dribble: for the next second nobody can catch the ball.
  void Dribble();
  /// Plays the hit sound at a random pitch.
  void OnHit();
  void PlayKickSound(float force);
  /// After a goal: drops the holder, stops, hides the ball at the origin. Catch-event
  /// subscribers stay.
  void Freeze();
  /// At a kick-off: free, at rest, at the centre spot + `spawnOffset`, active; catch-event
  /// subscribers removed.
  void Reset();
  /// Online, before the room server's new owner attaches the ball: drops the holder and
  /// removes catch-event subscribers.
  void ClearBallOwner();
  /// Drops the holder and marks a leave.
  void ClearCatcher();
  /// Fall-through recovery: a ball below height -1 goes back to the origin, free and at rest.
  void CheckGlitch();
  /// Keeps the body kinematic while network-driven and never leaves a free ball kinematic.
  void UpdateRigidState();
  /// Clears the trail after a jump, draws it only while free, remembers the position.
  void UpdateTrailState();
  /// While held: follows the holder, drifts to the foot point, rolls the model.
  void UpdateBallVisuals();

  /// Remembers that the kick just made by `kicker` was meant as `intent` (called by the
  /// kicker's possession component right after the kick). Any later kick, a goal and a
  /// kick-off forget it; the next catch or tackle reads it once.
  void SetKickIntent(TeamPlayer& kicker, KickIntent intent);
  /// The intent of the kick in flight; None once the ball was touched again.
  KickIntent kickIntent() const { return kickIntent_; }

  /// True while some Catcher holds the ball.
  bool IsHeld() const { return static_cast<bool>(catcherEntity); }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnCollisionEnter(const Collision& collision) override;

 private:
  bool IsOnline() const;
  double Now() const;
  /// Finds the ball's own body and collider when the view did not supply them.
  void FindBody();
  /// Takes the ball for `catcher` (the common part of a catch and a tackle).
  void TakeBy(Catcher& catcher, TeamPlayer& player, bool tackle);
  /// Announces a take: the catch or the won tackle, and what it ended (a pass, a shot on
  /// target that a keeper stopped). `previous` is the holder it was taken from, if any.
  void AnnounceTake(TeamPlayer& player, TeamPlayer* previous, bool tackle);
  void ForgetKick();
  /// Clears the holder's `catchedBall`, the holder and the side.
  void DropHolder();
  /// Frees a ball whose holder was destroyed while holding it.
  void DropVanishedHolder();
  /// Physics on (dynamic, collider enabled) or off (kinematic, collider disabled).
  void SetPhysicsActive(bool active);
  void StopMotion();
  void PlaceAt(const Vector3& position);
  void UpdateGroundMarker();
  void UpdateScreenMarker();

  Ref<TeamPlayer> kickedBy_;
  KickIntent kickIntent_ = KickIntent::None;
};

}  // namespace zf
