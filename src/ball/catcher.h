#pragma once
// The possession component on every avatar: the avatar's hand on the ball. It catches a free
// ball in reach (offline, once per frame), holds it, kicks it toward a target, takes it by a
// tackle or knocks it away by a slide tackle, and tells its owner after each attempt.

#include <string>
#include <vector>

#include "ball/ball.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "vocabulary/motion.h"

namespace zf {

class AudioSource;
class MatchState;
class GameSettings;
class MatchAuthority;
class TeamPlayer;

class Catcher : public Component {
 public:
  /// This is the local user's component (its tackles shake the camera and score).
  bool isMainPlayer = false;
  /// Online, this game plays this avatar although it is not the user's (a bot it simulates for
  /// the room): it looks for a free ball and claims it here, as the user's component does.
  bool playedHere = false;
  /// Reach for catching and tackling.
  float catchRadius = vocab::motion::kCatchRadius;
  /// Reach for slide tackles.
  float slideTackleRadius = vocab::motion::kSlideTackleRadius;
  /// Kick force scale: a kick's impulse is `force` × kick power.
  float force = vocab::motion::kKickForce;
  /// A body point (bone) the component's object is moved to each frame offline (optional).
  ObjectRef snapToBone;
  /// How much farther than the catch reach the ball's centre may lie from the avatar's centre
  /// (this component's parent) while still within that reach of the ball point: the point
  /// stands about 1 unit from the centre and the ball's radius is under 0.5.
  static constexpr float kBallPointReach = vocab::motion::kBallPointReach;
  /// Points around the avatar, picked by a seed.
  std::vector<ObjectRef> enemyPositionPoints;
  Ref<Ball> gameBall;
  Ref<TeamPlayer> ownerPlayer;
  Ref<MatchAuthority> matchAuthority;
  /// Target of Kick(): a point of the game view for the user, the bots' chosen target.
  ObjectRef aimTarget;
  /// The held ball; none while the avatar holds nothing.
  Ref<Ball> catchedBall;
  /// Physics layers searched for the ball.
  LayerMask ballLayer = LayerBit(kBallLayer);
  /// Game time stamps.
  double lastKickTime = 0.0;
  double lastTackleTime = 0.0;
  Ref<MatchState> gameController;
  Ref<GameSettings> gameSettings;
  /// Played when this avatar loses the ball to a tackle (optional).
  Ref<AudioSource> tackleGruntSound;

  /// Raised after each catch attempt, tackle and slide tackle by this component.
  Event<> onCatchEvent;

  /// Tries to catch `ball` (the ball may still refuse); raises onCatchEvent either way.
  /// Refused with "Already catched ball!" while holding.
  void OnCatch(Ball& ball);
  /// Online, on the server's word that this avatar owns the ball: OnCatch(gameBall).
  void AttachBall();
  /// Tries to take the ball when it is closer than `catchRadius`; stamps `lastTackleTime`.
  void Tackle();
  /// Tries to knock the ball away when it is closer than `slideTackleRadius`; stamps
  /// `lastTackleTime`. Does nothing to the ball while this component holds it.
  void SlideTackle();
  /// Tackles `ball`; the local user scores a tackle when the ball changed hands.
  void OnTackle(Ball& ball);
  /// Reacts to losing the ball to a tackle: a grunt half of the time.
  void TackledBy();
  /// Kicks the held ball toward `aimTarget` (+ `directionOffset`) with `force` × `kickPower`.
  void Kick(float kickPower, const Vector3& directionOffset);
  /// Kicks the held ball toward `target` (or `aimTarget` when null) with `force` × `kickPower`.
  void KickToTarget(float kickPower, const Transform* target);
  /// Marks a dribble on the held ball (nobody catches it for the next second).
  void Dribble();
  /// Passes a foot touch on to the held ball.
  void FeetKick(const Vector3& feetVector, float footKickSpeed);
  /// The game ball when it lies within `radius` of this component, else null.
  Ball* GetBallInRadius(float radius) const;
  /// Moves this component's object (the ball point) to `point`'s world position.
  void SnapTo(const Transform& point);
  /// World position of the ball point (this component's object). Kicks, tackles, the catch
  /// query, the held ball and the bots read it through this.
  Vector3 BallPoint() const { return transform().position(); }
  /// Element `randomSeed` mod length of `enemyPositionPoints`, or null when empty.
  Transform* GetEnemyPositionPoints(int randomSeed) const;
  /// The session id of the owner's user (the room gives it to the avatar's TeamPlayer); ""
  /// offline or without an owner.
  std::string GetSessionId() const;
  /// Forgets the held ball.
  void Reset();

 protected:
  void Update() override;

 private:
  /// Squared distance from the avatar's centre to the ball; 0 while this component holds the
  /// ball or where the distance cannot tell (no ball, no parent), so that every reach is met.
  float BallDistance2() const;

  bool IsOnline() const;
  double Now() const;
  /// The play-running check: countdown over and play active.
  bool IsPlayRunning() const;
  void ShakeCamera(float duration, float intensity) const;
  void KickAlong(const Vector3& toTarget, float kickPower, const Transform* target);
  /// Tells the ball and the match what the kick just made was: a pass toward a team mate, a
  /// shot toward the opponents' net (on target or not), or neither.
  void AnnounceKick(Ball& ball, const Vector3& impulse, const Transform* target);
};

}  // namespace zf
