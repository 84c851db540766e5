#include "ball/ball.h"

#include "ball/catcher.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "rules/game_settings.h"
#include "rules/match_authority.h"
#include "rules/match_events.h"
#include "rules/match_state.h"
#include "rules/team_player.h"
#include "vocabulary/motion.h"

namespace zf {
namespace {

/// Slide tackles knock the ball away with this impulse.
constexpr float kSlideTackleForce = vocab::motion::kSlideTackleForce;
/// Catch requests closer together than this are refused.
constexpr double kCatchRepeatLock = 0.1;
/// Tackles and slide tackles need this long since the last catch.
constexpr double kTackleLock = 1.5;
/// The catch-state guard: since the last leave, dribble mark and slide tackle.
constexpr double kLeaveLock = 0.25;
constexpr double kDribbleLock = 1.0;
constexpr double kSlideTackleLock = 1.0;
/// A held ball drifts toward the foot point only after this long in one holder's feet.
constexpr double kFootDriftDelay = 1.5;
/// Below this height the ball has fallen through the pitch.
constexpr float kFallThroughHeight = -1.0f;
constexpr float kMinSoundPitch = 0.8f;
constexpr float kMaxSoundPitch = 1.2f;
// A full-power shot (a catcher's force of 30 at full charge) gives the highest kick pitch.
constexpr float kLoudestKickForce = 30.0f;
/// Chance per foot touch of the small energy burst.
constexpr float kEnergyBurstThreshold = 0.9f;
/// Degrees the model rolls per unit of travel while dribbled.
constexpr float kRollDegreesPerUnit = 100.0f;

}  // namespace

void AddBallBody(GameObject& obj, const BallBodyDef& def) {
  obj.layer = def.layer;
  auto& body = obj.AddComponent<Rigidbody>();
  body.mass = def.mass;
  body.drag = def.drag;
  body.angularDrag = def.angularDrag;
  body.continuous = true;
  body.Refresh();
  auto& sphere = obj.AddComponent<SphereCollider>();
  sphere.radius = def.radius;
  sphere.bounciness = def.bounciness;
  sphere.friction = def.friction;
  sphere.Refresh();
}

Vector3 BallTargetScreenPosition(const Vector3& screenPoint, float width, float height, bool held,
                                 const Vector3& offScreenPos) {
  const bool outside = screenPoint.x < 0.0f || screenPoint.y < 0.0f || screenPoint.x > width ||
                       screenPoint.y > height || screenPoint.z < 0.0f;
  return (held || outside) ? offScreenPos : screenPoint;
}

// ---------------------------------------------------------------------------------------------
// Creation and the frame.
// ---------------------------------------------------------------------------------------------

void Ball::Awake() {
  offScreenPos = Vector3(-8000.0f, -8000.0f, 0.0f);
  FindBody();
}

// The view may add the body after the ball; look again before the first frame.
void Ball::Start() { FindBody(); }

void Ball::Update() {
  DropVanishedHolder();
  UpdateTrailState();
  UpdateRigidState();
  if (!IsOnline()) CheckGlitch();
  if (IsHeld()) UpdateBallVisuals();
  UpdateGroundMarker();
  UpdateScreenMarker();
}

void Ball::OnDisable() {
  if (ballTarget) ballTarget->gameObject().SetActive(false);
}

void Ball::OnCollisionEnter(const Collision& collision) {
  if (collision.otherName == "Border") {
    if (bounceSound) bounceSound->Play();
  } else if (collision.otherName == "Ground") {
    if (groundSound) {
      groundSound->pitch = world().random().Range(kMinSoundPitch, kMaxSoundPitch);
      groundSound->Play();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Catch and tackle.
// ---------------------------------------------------------------------------------------------

void Ball::CatchedBy(Catcher& catcher, TeamPlayer& player) {
  if (!ElapsedAtLeast(Now(), lastCatchTime, kCatchRepeatLock)) {
    Log::Info("Catched too soon");
    return;
  }
  if (IsHeld()) return;
  if (IsOnline()) {
    // The room server decides who gets a free ball and answers with "attachBall"; until then
    // the ball stays free here (a refused claim must not leave it on this avatar's foot).
    const double now = Now();
    if (!ElapsedAtLeast(now, lastCatchClaimTime, kCatchClaimInterval)) return;
    lastCatchClaimTime = now;
    if (matchAuthority) matchAuthority->OnBallCatch(&catcher);
    return;
  }
  Log::Info("A player catched the ball!");
  DoCatchBy(catcher, player);
}

void Ball::DoCatchBy(Catcher& catcher, TeamPlayer& player) { TakeBy(catcher, player, false); }

bool Ball::CheckCatchState() const {
  const double now = Now();
  return ElapsedMoreThan(now, lastLeaveTime, kLeaveLock) && ElapsedMoreThan(now, lastDribbleTime, kDribbleLock) &&
         ElapsedMoreThan(now, lastSlideTackleTime, kSlideTackleLock);
}

void Ball::TackledBy(Catcher& catcher, TeamPlayer& player) {
  if (IsOnline()) {
    // The room server decides and answers with "tackleBall".
    OnHit();
    if (matchAuthority) matchAuthority->OnTackle(&catcher);
    return;
  }
  if (!ElapsedAtLeast(Now(), lastCatchTime, kTackleLock) || !CheckCatchState()) return;
  if (IsHeld()) {
    if (auto* holder = catcherEntity->GetComponent<Catcher>()) {
      holder->TackledBy();
      holder->catchedBall.reset();
    }
  }
  TakeBy(catcher, player, true);
}

void Ball::SlideTackleBy(Catcher& catcher, TeamPlayer& player) {
  if (!ElapsedAtLeast(Now(), lastCatchTime, kTackleLock) || !CheckCatchState()) return;
  // Along the ground: a slide that reaches a ball above the slider (on a net's roof) pushes it
  // off sideways instead of popping it up to land where it was.
  const Vector3 direction = math::SafeNormalize(math::Flat(transform().position() - catcher.BallPoint()));
  if (IsHeld()) {
    if (auto* holder = catcherEntity->GetComponent<Catcher>()) holder->TackledBy();
  }
  // A free ball is knocked away too: the slider's leg reached it, so it moves as a held one
  // would (see docs/ball.md).
  DoKick(direction, kSlideTackleForce);
  OnHit();
  onCatchEvent.Invoke();
  lastTouchedBy = &player;
  const double now = Now();
  lastCatchTime = now;
  lastSlideTackleTime = now;
}

void Ball::TakeBy(Catcher& catcher, TeamPlayer& player, bool tackle) {
  Catcher* holder = catcherEntity ? catcherEntity->GetComponent<Catcher>() : nullptr;
  TeamPlayer* previous = holder ? holder->ownerPlayer.get() : nullptr;
  catcherEntity = catcher.gameObject();
  catchedTeam = player.team;
  if (!IsOnline()) SetPhysicsActive(false);
  catcher.catchedBall = this;
  OnHit();
  // Online a take is the room server's verdict, already claimed: nothing more to send.
  if (tackle) {
    if (matchAuthority && !IsOnline()) matchAuthority->OnTackle(&catcher);
  } else {
    Log::Info("Something happens here");
    if (matchAuthority && !IsOnline()) matchAuthority->OnBallCatch(&catcher);
  }
  onCatchEvent.Invoke();
  lastTouchedBy = &player;
  lastCatchTime = Now();
  AnnounceTake(player, previous, tackle);
}

void Ball::AnnounceTake(TeamPlayer& player, TeamPlayer* previous, bool tackle) {
  TeamPlayer* kicker = kickedBy_.get();
  const KickIntent intent = kickIntent_;
  ForgetKick();
  if (!gameController) return;
  const Vector3 at = transform().position();
  MatchEvent take{.kind = tackle && previous ? MatchEventKind::TackleWon : MatchEventKind::Catch,
                  .team = player.team,
                  .player = player.gameObject(),
                  .position = at};
  if (tackle && previous) take.other = previous->gameObject();
  gameController->RaiseMatchEvent(take);
  if (!kicker || kicker == &player) return;
  if (intent == KickIntent::Pass && kicker->team == player.team) {
    gameController->RaiseMatchEvent({.kind = MatchEventKind::PassCompleted,
                                     .team = player.team,
                                     .player = kicker->gameObject(),
                                     .other = player.gameObject(),
                                     .position = at});
  } else if (intent == KickIntent::ShotOnTarget && player.isKeeper && kicker->team != player.team) {
    gameController->RaiseMatchEvent({.kind = MatchEventKind::Save,
                                     .team = player.team,
                                     .player = player.gameObject(),
                                     .other = kicker->gameObject(),
                                     .position = at});
  }
}

void Ball::SetKickIntent(TeamPlayer& kicker, KickIntent intent) {
  kickedBy_ = &kicker;
  kickIntent_ = intent;
}

void Ball::ForgetKick() {
  kickedBy_.reset();
  kickIntent_ = KickIntent::None;
}

// ---------------------------------------------------------------------------------------------
// Kicks and touches.
// ---------------------------------------------------------------------------------------------

void Ball::Kick(const Vector3& direction, float force) {
  if (IsHeld()) DoKick(direction, force);
}

void Ball::DoKick(const Vector3& direction, float force) {
  Log::Info("Kicking ball with force: " + LogNumber(force));
  const double now = Now();
  lastKickTime = now;
  ForgetKick();
  if (matchAuthority) matchAuthority->OnBallLeaveOwner();
  DropHolder();
  // Online too: the kicker's client simulates the ball it just released.
  SetPhysicsActive(true);
  StopMotion();
  if (rigidbodyComponent) rigidbodyComponent->AddImpulse(direction * force);
  PlayKickSound(force);
  if (chargeEffect) {
    chargeEffect->Stop();
    chargeEffect->Play();
  }
  lastLeaveTime = now;
}

void Ball::FeetKick(const Vector3& feetVector, float /*footKickSpeed*/) {
  feetKickVector = feetVector;
  if (world().random().Value() > kEnergyBurstThreshold && smallEnergy) {
    smallEnergy->Stop();
    smallEnergy->Play();
  }
}

void Ball::Dribble() { lastDribbleTime = Now(); }

void Ball::PlayKickSound(float force) {
  const Ref<AudioSource>& sound = force <= passSoundMaxForce ? passSound : kickSound;
  if (!sound) return;
  // Harder kicks ring a little higher. No random draw here: the match's random stream stays as it was.
  sound->pitch = kMinSoundPitch + (kMaxSoundPitch - kMinSoundPitch) * math::Clamp01(force / kLoudestKickForce);
  sound->Play();
}

void Ball::OnHit() {
  if (!hitSound) return;
  hitSound->pitch = world().random().Range(kMinSoundPitch, kMaxSoundPitch);
  hitSound->Play();
}

// ---------------------------------------------------------------------------------------------
// Freeze, reset, owner changes.
// ---------------------------------------------------------------------------------------------

void Ball::Freeze() {
  DropHolder();
  ForgetKick();
  StopMotion();
  if (rigidbodyComponent) rigidbodyComponent->SetKinematic(true);
  if (colliderComponent) colliderComponent->SetEnabled(false);
  PlaceAt(Vector3(0.0f));
  Log::Info("Freezing ball");
  gameObject().SetActive(false);
}

void Ball::Reset() {
  DropHolder();
  ForgetKick();
  onCatchEvent.Clear();
  canCatch = true;
  if (!IsOnline()) SetPhysicsActive(true);
  StopMotion();
  PlaceAt(Vector3(0.0f) + spawnOffset);
  Log::Info("Resetting ball");
  gameObject().SetActive(true);
}

void Ball::ClearBallOwner() {
  DropHolder();
  onCatchEvent.Clear();
  if (!IsOnline()) SetPhysicsActive(true);
}

void Ball::ClearCatcher() {
  DropHolder();
  if (!IsOnline()) SetPhysicsActive(true);
  lastLeaveTime = Now();
}

// ---------------------------------------------------------------------------------------------
// Per-frame steps.
// ---------------------------------------------------------------------------------------------

void Ball::DropVanishedHolder() {
  // A holder destroyed with its avatar (a bot removed from the roster) cannot let go itself.
  if (catcherEntity || !catchedTeam) return;
  Log::Warning("The ball's holder is gone; the ball is free again");
  catchedTeam.reset();
  if (!IsOnline()) SetPhysicsActive(true);
}

void Ball::UpdateTrailState() {
  const Vector3 position = transform().position();
  if (trailRenderer) {
    const Vector3 moved = position - lastPosition;
    if (glm::dot(moved, moved) > teleportThreshold) trailRenderer->Clear();
    trailRenderer->emitting = !IsHeld();
  }
  lastPosition = position;
}

void Ball::UpdateRigidState() {
  if (!rigidbodyComponent) return;
  if (controlledByNetwork) {
    rigidbodyComponent->SetKinematic(true);
  } else if (rigidbodyComponent->isKinematic() && !catchedTeam) {
    rigidbodyComponent->SetKinematic(false);
  }
}

void Ball::CheckGlitch() {
  if (transform().position().y >= kFallThroughHeight) return;
  DropHolder();
  SetPhysicsActive(true);
  StopMotion();
  PlaceAt(Vector3(0.0f));
  Log::Info("Check glitch");
  gameObject().SetActive(true);
}

void Ball::UpdateBallVisuals() {
  if (!IsHeld()) return;
  const float dt = world().time().deltaTime();
  const Vector3 holder = catcherEntity->transform().position();
  const Vector3 p0 = transform().position();

  Vector3 position = math::Smooth(p0, holder, dt, speed);
  if (ElapsedMoreThan(Now(), lastCatchTime, kFootDriftDelay))
    position = math::Smooth(position, feetKickVector, dt, footKickSpeed);
  transform().SetPosition(position);

  const Vector3 d = previousPosition - position;
  const float distance = glm::length(d);
  // Nothing draws the frames (a headless match): the model does not roll.
  if (world().services().screenShown && distance > 0.001f && ballModel) {
    Vector3 axis = glm::cross(d / distance, Vector3(0.0f, 1.0f, 0.0f));
    if (glm::length(axis) < 0.1f) axis = Vector3(0.0f, 0.0f, 1.0f);
    const Quaternion roll = glm::angleAxis(distance * kRollDegreesPerUnit * math::kDegToRad, glm::normalize(axis));
    Transform& model = ballModel->transform();
    model.SetRotation(roll * model.rotation());
  }
  previousPosition = p0;
  feetKickVector = math::Smooth(feetKickVector, holder, dt, footDecaySpeed);
}

void Ball::UpdateGroundMarker() {
  if (!ballGround || !world().services().screenShown) return;
  const Vector3 p = transform().position();
  ballGround->transform().SetPosition(Vector3(p.x, offset.y, p.z));
}

void Ball::UpdateScreenMarker() {
  if (!ballTarget) return;
  // Placed only when something draws the frames; shown and hidden with the play either way.
  const bool screenShown = world().services().screenShown;
  if (Camera* camera = screenShown ? Camera::main(world()) : nullptr) {
    const Vector3 screen = camera->WorldToScreenPoint(transform().position());
    const Vector3 place = BallTargetScreenPosition(screen, static_cast<float>(camera->pixelWidth()),
                                                   static_cast<float>(camera->pixelHeight()), IsHeld(), offScreenPos);
    ballTarget->SetScreenPosition(Vector2(place));
  }
  GameObject& marker = ballTarget->gameObject();
  const bool hide = gameController && (!gameController->isGameActive || gameController->isCameraFocusingScore);
  if (hide) {
    // Logged when the marker goes away, not on every frame of the pause.
    if (marker.activeSelf()) Log::Info("Game is not active or camera is focusing score, hiding ball target");
    if (screenShown) ballTarget->SetScreenPosition(Vector2(offScreenPos));
    marker.SetActive(false);
  } else {
    marker.SetActive(true);
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers.
// ---------------------------------------------------------------------------------------------

bool Ball::AnyCatchable(const World& w) {
  bool any = false;
  w.ForEachComponentOfExactType<Ball>(
      [&any](const Ball& ball) { any = any || (!ball.IsHeld() && ball.CheckCatchState() && ball.canCatch); }, true);
  return any;
}

bool Ball::IsOnline() const { return gameSettings && gameSettings->isMultiplayer; }

double Ball::Now() const { return world().time().gameTime(); }

void Ball::DropHolder() {
  if (catcherEntity) {
    if (auto* holder = catcherEntity->GetComponent<Catcher>()) {
      if (holder->catchedBall.get() == this) holder->catchedBall.reset();
    }
  }
  catcherEntity.reset();
  catchedTeam.reset();
}

void Ball::FindBody() {
  if (!rigidbodyComponent) rigidbodyComponent = gameObject().GetComponent<Rigidbody>();
  if (!colliderComponent) colliderComponent = gameObject().GetComponent<Collider>();
}

void Ball::SetPhysicsActive(bool active) {
  FindBody();
  if (active) {
    if (colliderComponent) colliderComponent->SetEnabled(true);
    if (rigidbodyComponent) rigidbodyComponent->SetKinematic(false);
  } else {
    if (rigidbodyComponent) rigidbodyComponent->SetKinematic(true);
    if (colliderComponent) colliderComponent->SetEnabled(false);
  }
}

void Ball::StopMotion() {
  FindBody();
  if (!rigidbodyComponent) return;
  rigidbodyComponent->SetVelocity(Vector3(0.0f));
  rigidbodyComponent->SetAngularVelocity(Vector3(0.0f));
}

void Ball::PlaceAt(const Vector3& position) {
  transform().SetRotation(Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
  if (rigidbodyComponent)
    rigidbodyComponent->Teleport(position);
  else
    transform().SetPosition(position);
}

}  // namespace zf
