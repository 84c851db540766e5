#include "ball/catcher.h"

#include <algorithm>

#include <glm/gtx/norm.hpp>

#include "ball/net.h"
#include "engine/effects.h"
#include "hud/camera_shake.h"
#include "hud/overlay.h"
#include "rules/game_settings.h"
#include "rules/match_events.h"
#include "rules/match_state.h"
#include "rules/scores.h"
#include "rules/team_player.h"

namespace zf {
namespace {

/// A kicker cannot catch its own kick back for this long.
constexpr double kOwnKickLock = 0.5;
constexpr float kTackleShakeDuration = 0.1f;
constexpr float kTackleShakeIntensity = 0.2f;
constexpr float kSlideTackleShakeIntensity = 0.3f;
/// Chance in percent of a grunt when this avatar loses the ball to a tackle.
constexpr int kGruntPercent = 50;
/// Downward pull used to judge a shot's path when no physics world is installed.
constexpr float kDefaultGravity = 9.81f;

}  // namespace

void Catcher::Update() {
  // Online the room server hands out the ball: the local user's avatar reports reaching a free
  // ball (the ball's catch sends "ballCatch", and the server's "attachBall" settles it); the
  // other users' avatars are their own games' business (and the room's bots that of the game
  // that plays them).
  if (IsOnline() && !isMainPlayer && !playedHere) return;
  // No snap in these frames: the ball point stays where the last one put it.
  if (!IsPlayRunning() || !ElapsedAtLeast(Now(), lastKickTime, kOwnKickLock)) return;
  if (Transform* bone = snapToBone.transform()) SnapTo(*bone);

  IPhysicsWorld* physics = world().services().physics;
  if (!physics) return;
  // While the ball is held, or just kicked, nothing is there to catch: the query (and the list
  // it returns) is skipped; so it is while the ball is out of reach.
  const float queryReach = catchRadius + kBallPointReach;
  if (BallDistance2() >= queryReach * queryReach || !Ball::AnyCatchable(world())) return;
  for (Collider* collider : physics->OverlapSphere(BallPoint(), catchRadius, ballLayer)) {
    Ball* ball = collider->gameObject().GetComponentInParent<Ball>();
    if (ball && !ball->IsHeld() && ball->CheckCatchState() && ball->canCatch) OnCatch(*ball);
  }
}

float Catcher::BallDistance2() const {
  const Ball* ball = gameBall.get();
  if (!ball || catchedBall) return 0.0f;
  const Transform* body = transform().parent();
  // Without a parent the component's own place says nothing of where the next snap puts it.
  if (!body) return 0.0f;
  return glm::distance2(ball->transform().position(), body->position());
}

void Catcher::SnapTo(const Transform& point) { transform().SetPosition(point.position()); }

void Catcher::OnCatch(Ball& ball) {
  if (catchedBall) {
    Log::Info("Already catched ball!");
    return;
  }
  if (!ownerPlayer) {
    Log::Warning("Catcher on " + gameObject().name + " has no team player; it cannot take the ball");
    return;
  }
  ball.CatchedBy(*this, *ownerPlayer);
  onCatchEvent.Invoke();
}

void Catcher::AttachBall() {
  // The room server's verdict: the ball is this avatar's, whatever the local locks say.
  Ball* ball = gameBall.get();
  if (!ball) return;
  if (!IsOnline()) {
    OnCatch(*ball);
    return;
  }
  if (catchedBall || !ownerPlayer) return;
  ball->DoCatchBy(*this, *ownerPlayer);
  onCatchEvent.Invoke();
}

void Catcher::Tackle() {
  if (Ball* ball = GetBallInRadius(catchRadius)) {
    if (isMainPlayer) ShakeCamera(kTackleShakeDuration, kTackleShakeIntensity);
    OnTackle(*ball);
  }
  lastTackleTime = Now();
}

void Catcher::OnTackle(Ball& ball) {
  if (catchedBall) return;
  if (!ownerPlayer) {
    Log::Warning("Catcher on " + gameObject().name + " has no team player; it cannot tackle");
    return;
  }
  TeamPlayer& player = *ownerPlayer;
  const bool fromOtherSide = ball.catchedTeam != player.team;  // a free ball counts too
  ball.TackledBy(*this, player);
  // The local user's Player holds the ball exactly when this component does.
  if (player.isYou && fromOtherSide && catchedBall) {
    player.score += Scores::tackle;
    if (gameController && gameController->overlay)
      gameController->overlay->ShowAddScoreText("+" + std::to_string(Scores::tackle) + " tackle");
  }
  onCatchEvent.Invoke();
}

void Catcher::SlideTackle() {
  if (Ball* ball = GetBallInRadius(slideTackleRadius)) {
    if (isMainPlayer) ShakeCamera(kTackleShakeDuration, kSlideTackleShakeIntensity);
    if (!catchedBall) {
      if (ownerPlayer) {
        ball->SlideTackleBy(*this, *ownerPlayer);
        onCatchEvent.Invoke();
      } else {
        Log::Warning("Catcher on " + gameObject().name + " has no team player; it cannot slide-tackle");
      }
    }
  }
  lastTackleTime = Now();
}

void Catcher::TackledBy() {
  if (world().random().Range(0, 100) < kGruntPercent && tackleGruntSound) tackleGruntSound->Play();
}

void Catcher::Kick(float kickPower, const Vector3& directionOffset) {
  if (!catchedBall) return;
  Vector3 toTarget(0.0f);
  if (aimTarget)
    toTarget = aimTarget->transform().position() - BallPoint();
  else
    Log::Warning("Catcher on " + gameObject().name + " kicks without an aim target");
  KickAlong(toTarget + directionOffset, kickPower, aimTarget.transform());
}

void Catcher::KickToTarget(float kickPower, const Transform* target) {
  if (!catchedBall) return;
  if (!target) target = aimTarget.transform();
  Vector3 toTarget(0.0f);
  if (target)
    toTarget = target->position() - BallPoint();
  else
    Log::Warning("Catcher on " + gameObject().name + " kicks without a target");
  KickAlong(toTarget, kickPower, target);
}

void Catcher::KickAlong(const Vector3& toTarget, float kickPower, const Transform* target) {
  Ball& ball = *catchedBall;
  const bool held = ball.IsHeld();  // the ball kicks only while someone holds it
  const Vector3 direction = math::SafeNormalize(toTarget);
  ball.Kick(direction, force * kickPower);
  catchedBall.reset();
  lastKickTime = Now();
  if (held) AnnounceKick(ball, direction * (force * kickPower), target);
}

void Catcher::AnnounceKick(Ball& ball, const Vector3& impulse, const Transform* target) {
  if (!ownerPlayer || !gameController) return;
  TeamPlayer& kicker = *ownerPlayer;
  const Vector3 from = ball.transform().position();
  TeamPlayer* mate = target ? target->gameObject().GetComponentInParent<TeamPlayer>() : nullptr;
  if (mate && mate != &kicker && mate->team == kicker.team) {
    ball.SetKickIntent(kicker, KickIntent::Pass);
    gameController->RaiseMatchEvent({.kind = MatchEventKind::PassAttempt,
                                     .team = kicker.team,
                                     .player = kicker.gameObject(),
                                     .other = mate->gameObject(),
                                     .position = from});
    return;
  }
  Transform* netTransform = gameController->GetNetPositionBasedOnTeam(Opposite(kicker.team));
  const Net* net = netTransform ? netTransform->gameObject().GetComponent<Net>() : nullptr;
  if (!net) return;
  const Rigidbody* body = ball.rigidbodyComponent.get();
  const Vector3 velocity = impulse / (body && body->mass > 0.0f ? body->mass : 1.0f);
  // Only a kick toward the opponents' goal line is a shot; anything else is a clearance.
  if ((netTransform->position().x - from.x) * velocity.x <= 0.0f) return;
  const IPhysicsWorld* physics = world().services().physics;
  const float gravity = physics ? -physics->gravity().y : kDefaultGravity;
  const bool onTarget = PathCrossesMouth(*net, from, velocity, body ? body->drag : 0.0f, gravity);
  ball.SetKickIntent(kicker, onTarget ? KickIntent::ShotOnTarget : KickIntent::Shot);
  MatchEvent shot{.kind = MatchEventKind::Shot, .team = kicker.team, .player = kicker.gameObject(), .position = from};
  gameController->RaiseMatchEvent(shot);
  if (onTarget) {
    shot.kind = MatchEventKind::ShotOnTarget;
    gameController->RaiseMatchEvent(shot);
  }
}

void Catcher::Dribble() {
  if (catchedBall) catchedBall->Dribble();
}

void Catcher::FeetKick(const Vector3& feetVector, float footKickSpeed) {
  if (catchedBall) catchedBall->FeetKick(feetVector, footKickSpeed);
}

Ball* Catcher::GetBallInRadius(float radius) const {
  Ball* ball = gameBall.get();
  // A frozen ball is gone from the pitch until the next kick-off.
  if (!ball || !ball->gameObject().activeInHierarchy()) return nullptr;
  return glm::distance2(ball->transform().position(), BallPoint()) < radius * radius ? ball : nullptr;
}

Transform* Catcher::GetEnemyPositionPoints(int randomSeed) const {
  const int count = static_cast<int>(enemyPositionPoints.size());
  if (count == 0) return nullptr;
  const int index = ((randomSeed % count) + count) % count;  // a negative seed still picks a point
  return enemyPositionPoints[static_cast<size_t>(index)].transform();
}

std::string Catcher::GetSessionId() const { return ownerPlayer ? ownerPlayer->sessionId : std::string(); }

void Catcher::Reset() { catchedBall.reset(); }

bool Catcher::IsOnline() const { return gameSettings && gameSettings->isMultiplayer; }

double Catcher::Now() const { return world().time().gameTime(); }

bool Catcher::IsPlayRunning() const {
  return gameController && gameController->countDown <= 0 && gameController->isGameActive;
}

void Catcher::ShakeCamera(float duration, float intensity) const {
  if (gameController && gameController->cameraShake) gameController->cameraShake->ShakeCamera(duration, intensity);
}

}  // namespace zf
