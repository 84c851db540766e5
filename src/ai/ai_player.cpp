#include "ai/ai_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "player/avatar_parameters.h"
#include "rules/match_state.h"
#include "rules/move_point.h"
#include "rules/team_player.h"

namespace zf {

namespace {

/// Stands still for this long after a kick or pass decision, after a slide, and (keeper) after
/// any kick of the ball and after a dive.
constexpr double kStandAfterKick = 1.5;
constexpr double kStandAfterSlide = 2.0;
constexpr double kKeeperStandAfterBallKick = 1.0;
constexpr double kKeeperStandAfterDive = 2.0;
/// Ball positions seen further apart than this give no speed (a kick-off reset, a pause).
constexpr double kBallTrackGap = 0.1;
/// The tackle slow-down lasts this long.
constexpr double kTackleSlowDown = 0.5;
/// A chaser's decisions pause this long after it jumped onto the ball.
constexpr double kFollowPause = 0.25;
/// Sprint choices hold at least this long; the next one comes 1..3 s after that.
constexpr double kSprintLock = 2.0;
constexpr float kSprintTargetDistance = 5.0f;
/// A field bot re-chooses its marker this often, and at once within this distance of it.
constexpr double kPositioningInterval = 2.0;
constexpr float kMarkerArrival = 3.0f;
/// The keeper's guard point follows its target at this rate.
constexpr float kGuardFollowRate = 10.0f;
/// Dives are considered only this long after the ball was kicked.
constexpr double kDiveWindow = 0.8;
constexpr double kKeeperCatchLock = 10.0;
/// A pass receiver's teammate stamp for the keeper's throw-out lies this far ahead.
constexpr double kThrowOutReceiverWait = 2.0;

/// Whether `text` is the word `word`. The bots ask about their role and side words many times a
/// frame: the length is checked first and the bytes compared inline, where `==` calls memcmp.
template <std::size_t N>
bool IsWord(const std::string& text, const char (&word)[N]) {
  return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

/// An information line of a bot's action, put together on the stack: bots act many times a
/// match and the headless match prints none of them.
template <class... Args>
void LogInfoLine(const char* format, Args... args) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n > 0) Log::Info(std::string_view(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and reset.
// ---------------------------------------------------------------------------------------------

void AIPlayer::Start() {
  Random& random = world().random();
  randomSeed = random.Range(0, 10000);
  if (!gameController || !ballEntity || !catcherEntity || !teamPlayer)
    Log::Warning("AIPlayer " + gameObject().name + ": missing a reference (gameController, ballEntity, " +
                 "catcherEntity or teamPlayer); the bot will stand");
  if (teamPlayer) teamPlayer->username = GenerateRandomUsername();

  // Handlers hold a weak reference: the ball and the team membership may outlive this bot.
  Ref<AIPlayer> self(this);
  if (catcherEntity)
    catcherSubscription_ = catcherEntity->onCatchEvent.Subscribe([self] {
      if (self) self->OnCatch();
    });
  if (teamPlayer)
    resetSubscription_ = teamPlayer->onResetEvent.Subscribe([self] {
      if (self) self->OnReset();
    });
  if (ballEntity)
    ballCatchSubscription_ = ballEntity->onCatchEvent.Subscribe([self] {
      if (self) self->OnBallOwnerChange();
    });
  SetSkin();
}

void AIPlayer::OnDestroy() {
  if (catcherEntity) catcherEntity->onCatchEvent.Unsubscribe(catcherSubscription_);
  if (teamPlayer) teamPlayer->onResetEvent.Unsubscribe(resetSubscription_);
  if (ballEntity) ballEntity->onCatchEvent.Unsubscribe(ballCatchSubscription_);
}

void AIPlayer::OnReset() {
  if (animator) animator->SetBool(kRunningParam, false);
  targetTransform.reset();
  kickToTransform.reset();
  lastKickTime = 0.0;
  isKickOffTeamMateDecided = false;
}

void AIPlayer::SetSkin() {
  const bool red = teamPlayer && teamPlayer->team == Side::Red;
  for (const ObjectRef& part : redClothes)
    if (part) part->SetActive(red);
  for (const ObjectRef& part : blueClothes)
    if (part) part->SetActive(!red);
}

void AIPlayer::SetPurpose(std::string p) { purpose = std::move(p); }

std::string AIPlayer::GenerateRandomUsername() {
  Random& random = world().random();
  const int first = random.Range(0, static_cast<int>(kBotNameFirstWords.size()));
  const int second = random.Range(0, static_cast<int>(kBotNameSecondWords.size()));
  const int number = random.Range(1, 9999);
  const float coin = random.Value();
  return ComposeBotName(first, second, number, coin);
}

// ---------------------------------------------------------------------------------------------
// The per-frame step.
// ---------------------------------------------------------------------------------------------

AIPlayer::Frame AIPlayer::Resolve() const {
  Frame f;
  f.game = gameController.get();
  f.ball = ballEntity.get();
  f.catcher = catcherEntity.get();
  f.member = teamPlayer.get();
  f.animator = animator.get();
  f.mover = controller.get();
  f.now = Now();
  f.dt = world().time().deltaTime();
  return f;
}

void AIPlayer::Update() {
  const Frame f = Resolve();
  const MatchState* gc = f.game;
  if (!gc || !gc->isGameActive || gc->isGameOver) {
    ResetRunState();
    return;
  }
  if (gc->countDown > 0) {
    ResetRunState();
    if (gc->countDown == 2) UpdateForKickOff();
    return;
  }
  UpdateBallState(f);
  TrackBall(f);
  // A bot that a pass is aimed at freezes until shortly after the stamp (which may lie ahead).
  if (f.member && !ElapsedAtLeast(f.now, f.member->waitForPass, kWaitForPassFreeze)) return;
  if (IsWord(playerType, "Player"))
    UpdatePlayerState(f);
  else if (IsWord(playerType, "Keeper"))
    UpdateKeeperState(f);
  UpdateMovement(f);
  UpdateCurveBasedStrafe(f);
  UpdateStrafe(f);
}

void AIPlayer::UpdateBallState() { UpdateBallState(Resolve()); }

void AIPlayer::UpdateBallState(const Frame& f) {
  hasBall = f.ball && f.catcher && f.ball->catcherEntity.get() == &f.catcher->gameObject();
}

void AIPlayer::UpdatePlayerState() { UpdatePlayerState(Resolve()); }

void AIPlayer::UpdatePlayerState(const Frame& f) {
  TeamPlayer* member = f.member;
  Ball* ball = f.ball;
  if (!member || !ball) return;
  const double now = f.now;
  if (member->isKickOffPlayer) {
    if (kickToTransform) Pass();
    member->isKickOffPlayer = false;
    lastKickOffTime = now;
    return;
  }
  if (!ElapsedAtLeast(now, lastTimeToFollow, kFollowPause)) return;

  if (IsWord(purpose, "Goalie")) {
    if (!ball->catcherEntity) {
      targetTransform = ObjectRef(ball->gameObject());
      // A free ball that stays out of catching reach while the chaser is beside it (on the
      // roof of a net, against a post) is knocked loose with a slide.
      const float d = glm::distance(transform().position(), ball->transform().position());
      if (d >= kChaserSlideDistance) {
        nearFreeBallSince_ = -1.0;
      } else if (nearFreeBallSince_ < 0.0) {
        nearFreeBallSince_ = now;
      } else if (ElapsedAtLeast(now, nearFreeBallSince_, kStuckBallTime) && !SlideWouldHitOwnNet()) {
        SlideTackle();
        nearFreeBallSince_ = -1.0;
      }
      return;
    }
    nearFreeBallSince_ = -1.0;
    if (ball->catchedTeam != member->team) {
      targetTransform = ObjectRef(ball->gameObject());
      targetPosition = ball->transform().position();
      lastTimeToFollow = now;
      const float d = glm::distance(transform().position(), ball->transform().position());
      // Close by, a standing tackle takes the ball at once, where a slide comes 0.4 s late at a
      // runner; farther off, never slide from the wrong side (the knock would go toward the own
      // net) nor at a ball that will be out of reach or past by the contact.
      if (d < kChaserTackleDistance)
        Tackle();
      else if (d < kChaserSlideDistance && SlideWouldMeetBall())
        SlideTackle();
      return;
    }
  }

  // The net is looked up only by the holder: most bots in most frames hold nothing.
  if (Transform* net = hasBall ? OpponentNet() : nullptr;
      net && glm::distance(transform().position(), net->position()) < kShotRange &&
      ElapsedMoreThan(now, lastKickTime, kickTime)) {
    KickTo(ObjectRef(net->gameObject()));
    return;
  }

  Positioning(f);
  LookForPassOpportunity();
  UpdateWaitForPass(f);
  DecideForDribble();
}

void AIPlayer::UpdateMovement() { UpdateMovement(Resolve()); }

void AIPlayer::UpdateMovement(const Frame& f) {
  const double now = f.now;
  const bool keeper = IsWord(playerType, "Keeper");
  if (!ElapsedAtLeast(now, lastKickTime, kStandAfterKick) || !ElapsedAtLeast(now, lastSlideTime, kStandAfterSlide))
    return;
  if (keeper && ((f.ball && !ElapsedAtLeast(now, f.ball->lastKickTime, kKeeperStandAfterBallKick)) ||
                 !ElapsedAtLeast(now, lastCatchAttempt, kKeeperStandAfterDive)))
    return;

  Animator* anim = f.animator;
  Transform* target = targetTransform.transform();
  if (!target) {
    if (anim) {
      anim->SetBool(kRunningParam, false);
      anim->SetBool(kSprintParam, false);
    }
    return;
  }

  const float dt = f.dt;
  isRunning = false;
  UpdateSprintState(f, target);
  if (isSprinting) positioningSpeed = 25.0f;
  targetPosition =
      math::Lerp(targetPosition, target->position(), math::Clamp01(dt * positioningSpeed * skill.reactionScale));

  const Vector3 position = transform().position();
  const Vector3 toTarget = math::Flat(RouteAroundNets(f.game, position, targetPosition) - position);
  float h = 0.0f;
  float v = 0.0f;
  if (glm::length(toTarget) > 0.01f) {
    const Vector3 n = glm::normalize(toTarget);
    // The focused keeper faces the ball, any other bot the way ahead until it is all but
    // there; a zero direction keeps the facing.
    Vector3 facing(0.0f);
    if (isGoalieFocused) {
      if (f.ball) facing = f.ball->transform().position() - position;
    } else if (glm::distance(position, targetPosition) > 0.5f) {
      facing = n;
    }
    // Turned after the move where the turn cannot change the move: the move then works the
    // bot's frame out once, not once for the turn and again for the new position.
    const bool turnAfterMove = TurnLeavesMoveAlone(f);
    if (!turnAfterMove) LookAtDirection(facing);
    currentSpeed =
        math::Lerp(currentSpeed, maxSpeed * (isSprinting ? kSprintFactor : 1.0f), math::Clamp01(dt * acceleration));
    if (!ElapsedAtLeast(now, lastTackleTime, kTackleSlowDown))
      currentSpeed = math::Lerp(currentSpeed, kickForce, math::Clamp01(world().time().timeScale() * dt * inertiaDecay));
    moveDirection = n * currentSpeed;
    moveDirection.y = 0.0f;
    Move(f, moveDirection * dt);
    if (turnAfterMove) LookAtDirection(facing);
    isRunning = true;
    const Vector3 local = Body().InverseTransformDirection(moveDirection);
    h = local.x;
    v = local.z;
  }

  if (anim) {
    const float blend = math::Clamp01(dt * inertiaDecay);
    anim->SetFloat(kHorizontalParam, math::Lerp(anim->GetFloat(kHorizontalParam), h, blend));
    anim->SetFloat(kVerticalParam, math::Lerp(anim->GetFloat(kVerticalParam), v, blend));
    anim->SetBool(kRunningParam, isRunning);
    anim->SetBool(kSprintParam, isSprinting);
    anim->SetBool(kGoalKeeperParam, keeper);
  }
}

void AIPlayer::UpdateSprintState() { UpdateSprintState(Resolve(), targetTransform.transform()); }

void AIPlayer::UpdateSprintState(const Frame& f, const Transform* target) {
  if (IsWord(playerType, "Keeper")) {
    isSprinting = false;
    return;
  }
  const double now = f.now;
  if (!ElapsedAtLeast(now, lastSprintTime, kSprintLock)) return;
  Random& random = world().random();
  isSprinting = random.Value() < skill.sprintChance;
  // A free ball keeps every field bot sprinting: no new stamp, so the choice is made again
  // next frame.
  if (f.ball && !f.ball->catcherEntity && IsWord(playerType, "Player")) {
    isSprinting = true;
    return;
  }
  if (target && glm::distance(transform().position(), target->position()) > kSprintTargetDistance) isSprinting = true;
  lastSprintTime = now + random.Range(1.0f, 3.0f);
}

void AIPlayer::UpdateCurveBasedStrafe() { UpdateCurveBasedStrafe(Resolve()); }

void AIPlayer::UpdateCurveBasedStrafe(const Frame& f) {
  if (strafeCurveTime > 1.0f) return;
  const float dt = f.dt;
  Move(f, strafeDirection * EvaluateCurve(strafeCurve, strafeCurveTime) * strafeForce * dt);
  strafeCurveTime += dt * strafeCurveSpeed;
}

void AIPlayer::UpdateStrafe() { UpdateStrafe(Resolve()); }

void AIPlayer::UpdateStrafe(const Frame& f) {
  const float length = glm::length(strafeDirection);
  if (length <= 0.05f) return;
  const float dt = f.dt;
  const Transform& body = Body();
  Vector3 step =
      strafeSpeed * (strafeDirection.x / length * body.right() + strafeDirection.z / length * body.forward()) * dt;
  step.y = 0.0f;
  Move(f, step);
  strafeDirection = math::Lerp(strafeDirection, Vector3(0.0f), math::Clamp01(dt * inertiaDecay));
}

void AIPlayer::LookAtDirection(const Vector3& direction, float /*speed*/) {
  const Vector3 flat = math::Flat(direction);
  if (glm::length(flat) <= 0.001f) return;
  transform().SetRotation(math::LookRotation(flat));
}

void AIPlayer::ResetRunState() {
  if (!animator) return;
  animator->SetBool(kRunningParam, false);
  animator->SetBool(kSprintParam, false);
}

// ---------------------------------------------------------------------------------------------
// Ball decisions.
// ---------------------------------------------------------------------------------------------

void AIPlayer::OnCatch() {
  if (IsWord(purpose, "Keeper")) action = "Pass";
  lastGotBall = Now();
  positioningTime = 0.0;
  lastTimeToFollow = 0.0;
  if (teamPlayer) teamPlayer->TriggerOnCatchEvent();
}

void AIPlayer::OnBallOwnerChange() {
  if (!ballEntity || !teamPlayer) return;
  const bool mine = catcherEntity && ballEntity->catcherEntity.get() == &catcherEntity->gameObject();
  if (!mine && IsWord(playerType, "Player") && ballEntity->catchedTeam != teamPlayer->team) ApplyPositioning();
}

void AIPlayer::Pass() {
  FaceTransform(kickToTransform);
  Trigger("Kick");
  // The pass goes where it was decided: a shot decided while it is under way (the kick-off
  // taker, 25 units from the net it attacks, may decide one in the frame its pass leaves) must
  // not turn it into a full-power kick at the net.
  Ref<AIPlayer> self(this);
  Invoke("ApplyPass", kickTime, [self, target = kickToTransform] {
    if (self) self->ApplyPassTo(target);
  });
  lastKickTime = Now();
  lastPassTime = Now();
}

void AIPlayer::ApplyPass() { ApplyPassTo(kickToTransform); }

void AIPlayer::ApplyPassTo(const ObjectRef& receiver) {
  Transform* target = receiver.transform();
  if (!catcherEntity || !target) return;
  catcherEntity->aimTarget = receiver;
  const float d = glm::distance(transform().position(), target->position());
  catcherEntity->Kick(PassPower(d), Vector3(0.0f));
}

void AIPlayer::PreparePass() {
  if (!ElapsedAtLeast(Now(), lastKickTime, kickTime)) return;
  if (!kickToTarget) return;
  kickToTransform = kickToTarget;
  Pass();
}

void AIPlayer::LookForPassOpportunity() {
  if (!hasBall || !teamPlayer) return;
  const double now = Now();
  if (!ElapsedAtLeast(now, lastGotBall, kPassAfterCatchLock) || !ElapsedAtLeast(now, lastPassTime, kPassAfterPassLock))
    return;
  Transform* receiver = GetTeamMateCloserToNet(teamPlayer->team);
  if (!receiver) return;
  kickToTransform = ObjectRef(receiver->gameObject());
  Pass();
  if (auto* mate = receiver->gameObject().GetComponent<TeamPlayer>()) mate->waitForPass = now;
}

Transform* AIPlayer::GetTeamMateCloserToNet(Side team) {
  if (!gameController) return nullptr;
  const ObjectRef& netRef = team == Side::Red ? gameController->blueNetTransform : gameController->redNetTransform;
  Transform* net = netRef.transform();
  if (!net) return nullptr;
  std::vector<Transform*>& mates = mateScratch_;
  gameController->GetTeammates(team, mates);
  std::erase(mates, &transform());
  std::vector<Vector3>& positions = positionScratch_;
  positions.clear();
  for (Transform* t : mates) positions.push_back(t->position());
  const auto pick = PickMateCloserToNet(transform().position(), positions, net->position(), kPassMinDistance);
  return pick ? mates[*pick] : nullptr;
}

void AIPlayer::SelectTeamMateToPass() {
  if (!teamPlayer) return;
  Transform* nearest = GetTeamMatePosition(teamPlayer->team);
  kickToTarget = nearest ? ObjectRef(nearest->gameObject()) : ObjectRef();
  // The user's avatar is a mate of its own side only (Blue in the game).
  const TeamPlayer* user = mainPlayerEntity ? mainPlayerEntity->GetComponent<TeamPlayer>() : nullptr;
  const Side userSide = user ? user->team : Side::Blue;
  if (world().random().Value() < 0.5f && teamPlayer->team == userSide) kickToTarget = mainPlayerEntity;
  if (nearest)
    if (auto* mate = nearest->gameObject().GetComponent<TeamPlayer>())
      mate->waitForPass = Now() + kThrowOutReceiverWait;
}

void AIPlayer::UpdateWaitForPass() { UpdateWaitForPass(Resolve()); }

void AIPlayer::UpdateWaitForPass(const Frame& f) {
  if (hasBall || !f.member || !f.ball) return;
  if (ElapsedMoreThan(f.now, f.member->waitForPass, kWaitForPassWindow)) return;
  if (glm::distance(transform().position(), f.ball->transform().position()) < kReceiverStopDistance) return;
  FaceBall();
  targetTransform.reset();
}

void AIPlayer::Kick() {
  FaceTransform(kickToTransform);
  Trigger("Kick");
  Ref<AIPlayer> self(this);
  Invoke("ApplyKick", kickTime, [self, target = kickToTransform] {
    if (self) self->ApplyKickAt(target);
  });
  lastKickTime = Now();
}

void AIPlayer::KickTo(ObjectRef target) {
  if (!ElapsedAtLeast(Now(), lastKickTime, kickTime) || !target) return;
  kickToTransform = target;
  Kick();
}

void AIPlayer::ApplyKick() { ApplyKickAt(kickToTransform); }

void AIPlayer::ApplyKickAt(const ObjectRef& target) {
  if (!catcherEntity) return;
  catcherEntity->aimTarget = target;
  const Vector3 offset = DrawShotOffset(world().random(), shotSpread * skill.aimErrorScale);
  catcherEntity->Kick(1.0f, offset);
}

void AIPlayer::PrepareKick() {
  if (!ElapsedAtLeast(Now(), lastKickTime, kickTime)) return;
  if (!kickToTarget) return;
  kickToTransform = kickToTarget;
  Kick();
  action = "Attack";
}

void AIPlayer::GetUpAndPass() {
  if (!kickToTarget) return;
  kickToTransform = kickToTarget;
  FaceTransform(kickToTransform);
  Ref<AIPlayer> self(this);
  Invoke("PrepareKick", kThrowOutDelay, [self] {
    if (self) self->PrepareKick();
  });
  Trigger("GetUp");
}

void AIPlayer::DecideForDribble() {
  if (!hasBall || !gameController || !teamPlayer) return;
  const double now = Now();
  if (!ElapsedAtLeast(now, lastDribbleTime, kDribbleLock * skill.decisionIntervalScale)) return;
  const Vector3 position = transform().position();
  float nearest = std::numeric_limits<float>::infinity();
  gameController->ForEachPlayer([&](TeamPlayer& other) {
    if (other.team != teamPlayer->team)
      nearest = std::min(nearest, glm::distance(position, other.transform().position()));
  });
  if (nearest > kDribbleOpponentDistance) return;

  const std::string_view word = kSidestepWords[world().random().Range(0, static_cast<int>(kSidestepWords.size()))];
  strafeCurveTime = 0.0f;
  const Transform& body = Body();
  const StrafeMove move = SidestepMove(word, body.right(), body.forward(), strafeDirection);
  strafeDirection = move.strafeDirection;
  LogInfoLine("Dribble direction: %.*s - Action Direction: %d", static_cast<int>(word.size()), word.data(),
              move.actionDirection);
  if (animator) animator->SetInteger(kActionDirectionParam, move.actionDirection);
  Trigger("Dribble");
  lastDribbleTime = now;
}

void AIPlayer::Tackle() {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastTackleTime, kTackleLock * skill.decisionIntervalScale)) return;
  Trigger("Tackle");
  if (catcherEntity) catcherEntity->Tackle();
  lastTackleTime = now;
}

void AIPlayer::SlideTackle() {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastSlideTime, kSlideTackleLock * skill.decisionIntervalScale)) return;
  Trigger("SlideTackle");
  Ref<AIPlayer> self(this);
  Invoke("DoSlideTackle", kSlideTackleDelay, [self] {
    if (self) self->DoSlideTackle();
  });
  strafeDirection = Vector3(0.0f, 0.0f, 2.0f);  // a forward lunge through the decaying strafe
  FaceBall();
  lastTackleTime = now;
  lastSlideTime = now;
}

void AIPlayer::DoSlideTackle() {
  // The ball moved during the lunge: a bot that now stands on the wrong side pulls its leg back.
  if (SlideWouldHitOwnNet()) return;
  if (catcherEntity) catcherEntity->SlideTackle();
}

void AIPlayer::SlideTackleIfTooClose() { SlideTackleIfTooClose(Resolve()); }

void AIPlayer::SlideTackleIfTooClose(const Frame& f) {
  if (!f.ball) return;
  if (!ElapsedAtLeast(f.now, lastSlideTime, kKeeperSlideCheckLock)) return;
  if (glm::distance(transform().position(), f.ball->transform().position()) < kKeeperSlideDistance &&
      SlideWouldMeetBall())
    SlideTackle();
}

void AIPlayer::DecideForKickOff() {
  if (isKickOffTeamMateDecided) return;
  SelectTeamMateToPass();
  if (!kickToTarget) {
    Log::Info("No team mate to pass!!!!!!");
    return;
  }
  kickToTransform = kickToTarget;
  isKickOffTeamMateDecided = true;
}

void AIPlayer::UpdateForKickOff() {
  // Only the side kicking off has a kick-off pass to wait for: the other side's bots would
  // otherwise stand still for the first seconds of play while the kick-off runs at their net.
  if (IsKickOffSide()) DecideForKickOff();
  if (teamPlayer && teamPlayer->isKickOffPlayer) {
    if (kickToTransform) FaceTransform(kickToTransform);
  } else {
    FaceBall();
  }
}

Transform* AIPlayer::GetRandomPosition(const std::vector<ObjectRef>& positions) {
  if (positions.empty()) return nullptr;
  return positions[world().random().Range(0, static_cast<int>(positions.size()))].transform();
}

// ---------------------------------------------------------------------------------------------
// Positioning and goalkeeper.
// ---------------------------------------------------------------------------------------------

void AIPlayer::Positioning() { Positioning(Resolve()); }

void AIPlayer::Positioning(const Frame& f) {
  if (Transform* target = targetTransform.transform();
      target && glm::distance(transform().position(), target->position()) < kMarkerArrival)
    positioningTime = 0.0;
  if (!ElapsedAtLeast(f.now, positioningTime, kPositioningInterval)) return;
  ApplyPositioning();
}

void AIPlayer::ApplyPositioning() {
  MovePoint* point = GetPositionByBall();
  if (!point) return;
  const double now = Now();
  point->lastTakenTime = now;
  targetTransform = ObjectRef(point->gameObject());
  positioningTime = now;
}

MovePoint* AIPlayer::GetPositionByBall() {
  if (!gameController || !teamPlayer) return nullptr;
  std::vector<MovePoint*>& markers = markerScratch_;
  markers.clear();
  for (const Ref<MovePoint>& m : gameController->allPositions)
    if (m) markers.push_back(m.get());
  if (markers.empty()) return nullptr;

  const double now = Now();
  const Side side = teamPlayer->team;
  std::vector<MovePoint*>& candidates = candidateScratch_;
  candidates.clear();

  if (!ElapsedAtLeast(now, lastKickOffTime, kMarkerRest)) {
    for (MovePoint* m : markers)
      if (m->team != side && IsMarkerRestedForKickOff(m->lastTakenTime, now)) candidates.push_back(m);
    if (candidates.empty()) candidates = markers;
    const int draw = world().random().Range(0, static_cast<int>(candidates.size()));
    return candidates[KickOffMarkerIndex(randomSeed, draw, candidates.size())];
  }

  // With the ball: the net this bot attacks. Without it: the net the holding side attacks
  // (the own net when the other side has the ball); for a free ball the own net, so both
  // sides stay goal-side of a loose ball alike.
  Transform* net = nullptr;
  if (hasBall)
    net = OpponentNet();
  else if (ballEntity && ballEntity->catchedTeam)
    net = gameController->GetNetPositionBasedOnTeam(Opposite(*ballEntity->catchedTeam));
  else
    net = OwnNet();
  if (!net || !ballEntity) return nullptr;

  // Each side has its own grid of markers: a side that thinks first in the frame must not
  // take the other side's places too.
  std::vector<MovePoint*>& own = ownMarkerScratch_;
  own.clear();
  for (MovePoint* m : markers)
    if (m->team == side) own.push_back(m);
  if (own.empty()) own = markers;
  for (MovePoint* m : own)
    if (IsMarkerFree(m->lastTakenTime, now)) candidates.push_back(m);
  if (candidates.empty()) candidates = own;
  std::vector<Vector3>& positions = positionScratch_;
  positions.clear();
  for (MovePoint* m : candidates) positions.push_back(m->transform().position());
  const auto pick =
      PickMarkerNearBall(positions, ballEntity->transform().position(), net->position(), kMarkerCandidates);
  return pick ? candidates[*pick] : nullptr;
}

void AIPlayer::UpdateKeeperState() { UpdateKeeperState(Resolve()); }

void AIPlayer::UpdateKeeperState(const Frame& f) {
  if (IsWord(action, "Attack")) {
    LookToBallAroundNet(f);
    CheckCatchDirection(f);
    SlideTackleIfTooClose(f);
  }
  if (IsWord(action, "Pass")) {
    SelectTeamMateToPass();
    GetUpAndPass();
  }
  if (IsWord(action, "Pass") && !hasBall) action = "Attack";
}

void AIPlayer::LookToBallAroundNet() { LookToBallAroundNet(Resolve()); }

void AIPlayer::LookToBallAroundNet(const Frame& f) {
  Transform* temp = tempTransform.transform();
  if (!temp) return;
  temp->SetPosition(math::Lerp(temp->position(), targetPosition, math::Clamp01(f.dt * kGuardFollowRate)));
  targetTransform = tempTransform;

  const double now = f.now;
  if (f.ball && !ElapsedAtLeast(now, f.ball->lastKickTime, kKeeperStandAfterBallKick)) return;
  if (!ElapsedAtLeast(now, lastCatchAttempt, kKeeperStandAfterDive)) return;
  if (!f.game || !f.member || !f.ball) return;
  Transform* net = f.game->GetNetPositionBasedOnTeam(f.member->team);
  if (!net) return;
  targetPosition =
      KeeperGuardPoint(net->position(), f.ball->transform().position(), goalieRadius * skill.keeperReachScale);
  isGoalieFocused = true;
}

void AIPlayer::CheckCatchDirection() { CheckCatchDirection(Resolve()); }

void AIPlayer::CheckCatchDirection(const Frame& f) {
  if (!f.ball) return;
  if (ElapsedMoreThan(f.now, f.ball->lastKickTime, kDiveWindow)) return;
  const Vector3 ball = f.ball->transform().position();
  constexpr float kOutOfReach = std::numeric_limits<float>::infinity();
  auto distanceTo = [&](const ObjectRef& point) {
    const Transform* t = point.transform();
    return t ? glm::distance(ball, t->position()) : kOutOfReach;
  };
  const CatchDistances d{distanceTo(leftCatchTransform), distanceTo(rightCatchTransform), distanceTo(upCatchTransform),
                         distanceTo(downCatchTransform)};
  const std::string_view word = ChooseDive(d, goalieCatchRadius * skill.keeperReachScale);
  if (word.empty()) return;
  OnCatchWithDirection(word, ball);
}

void AIPlayer::OnCatchWithDirection(std::string_view direction, const Vector3& /*position*/) {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastCatchAttempt, kKeeperStandAfterDive)) return;
  LogInfoLine("OnCatchWithDirection: %.*s", static_cast<int>(direction.size()), direction.data());
  const StrafeMove move = DiveMove(direction, strafeDirection);
  strafeDirection = move.strafeDirection;
  if (animator) animator->SetInteger(kActionDirectionParam, move.actionDirection);
  Trigger("GKCatch");
  lastCatchAttempt = now;
}

void AIPlayer::KeeperCatch() {
  const double now = Now();
  if (!ElapsedAtLeast(now, lastCatchTime, kKeeperCatchLock) || !ballEntity) return;
  const Vector3 toBall = ballEntity->transform().position() - transform().position();
  const float angle = math::SignedAngle(Body().forward(), toBall, Vector3(0.0f, 1.0f, 0.0f));
  const StrafeMove move = KeeperCatchMove(angle, strafeDirection);
  strafeDirection = move.strafeDirection;
  if (animator) animator->SetInteger(kDirectionParam, move.actionDirection);
  Trigger("KeeperCatch");
  lastCatchTime = now;
}

GameObject* AIPlayer::GetTeamMate(Side team) {
  Transform* t = GetTeamMatePosition(team);
  return t ? &t->gameObject() : nullptr;
}

Transform* AIPlayer::GetTeamMatePosition(Side team) {
  if (!gameController) return nullptr;
  std::vector<Transform*>& mates = mateScratch_;
  gameController->GetTeammates(team, mates);
  std::erase(mates, &transform());
  std::vector<Vector3>& positions = positionScratch_;
  positions.clear();
  for (Transform* t : mates) positions.push_back(t->position());
  const auto pick = PickNearest(transform().position(), positions);
  return pick ? mates[*pick] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Helpers.
// ---------------------------------------------------------------------------------------------

double AIPlayer::Now() const { return world().time().gameTime(); }

bool AIPlayer::IsKickOffSide() const {
  return gameController && teamPlayer && teamPlayer->team == gameController->kickOffTeam;
}

Transform& AIPlayer::Body() const {
  Transform* body = directionEntity.transform();
  return body ? *body : transform();
}

Vector3 AIPlayer::RouteAroundNets(const MatchState* game, const Vector3& from, const Vector3& to) const {
  if (!game) return to;
  Vector3 way = to;
  for (const ObjectRef* ref : {&game->redNetTransform, &game->blueNetTransform}) {
    const Transform* net = ref->transform();
    if (!net) continue;
    const NetBox box{net->position(), netHalfWidth, netDepth};
    // Most ways run far from both nets: the bound spares the full routing there.
    if (!WayClearOfNet(from, way, box)) way = RouteAroundNet(from, way, box);
  }
  return way;
}

Transform* AIPlayer::OwnNet() const {
  if (!gameController || !teamPlayer) return nullptr;
  return gameController->GetNetPositionBasedOnTeam(teamPlayer->team);
}

bool AIPlayer::SlideWouldHitOwnNet() const {
  const Transform* net = OwnNet();
  if (!net || !ballEntity) return false;
  // The ball is knocked away from the catcher's point, which the lunge carries ahead of the body.
  const Vector3 from = catcherEntity ? catcherEntity->BallPoint() : transform().position();
  return KnocksTowardNet(from, ballEntity->transform().position(), net->position());
}

bool AIPlayer::SlideWouldMeetBall() const {
  if (!ballEntity) return false;
  // A slide is a commitment: the bot lies on the ground for 2 s. Started at a runner who will
  // be past by the contact, it only leaves the way to the net open.
  const Vector3 from = catcherEntity ? catcherEntity->BallPoint() : transform().position();
  const float reach = catcherEntity ? catcherEntity->slideTackleRadius : kChaserSlideDistance;
  const Transform* net = OwnNet();
  if (!net) return glm::distance(from, ballEntity->transform().position() + ballVelocity_ * kSlideTackleDelay) < reach;
  return SlideMeetsBall(from, ballEntity->transform().position(), ballVelocity_, net->position(), kSlideTackleDelay,
                        reach);
}

void AIPlayer::TrackBall(const Frame& f) {
  if (!f.ball) return;
  const Vector3 position = f.ball->transform().position();
  const double now = f.now;
  const double dt = now - ballSeenAt_;
  ballVelocity_ = ballSeenAt_ >= 0.0 && dt > 0.0 && dt < kBallTrackGap
                      ? math::Flat(position - ballSeen_) / static_cast<float>(dt)
                      : Vector3(0.0f);
  ballSeen_ = position;
  ballSeenAt_ = now;
}

Transform* AIPlayer::OpponentNet() const {
  if (!gameController || !teamPlayer) return nullptr;
  return (teamPlayer->team == Side::Red ? gameController->blueNetTransform : gameController->redNetTransform)
      .transform();
}

void AIPlayer::Move(const Frame& f, const Vector3& displacement) {
  if (f.mover)
    f.mover->Move(displacement);
  else
    transform().Translate(displacement);
}

bool AIPlayer::TurnLeavesMoveAlone(const Frame& f) const {
  // The mover sweeps an upright capsule about its centre, which turns with the bot: a centre
  // at the bot's own origin stays where it is whatever the facing. A bot without a mover
  // translates its transform, which the facing does not touch either.
  return !f.mover || f.mover->center == Vector3(0.0f);
}

void AIPlayer::FaceBall() {
  if (ballEntity) LookAtDirection(ballEntity->transform().position() - transform().position());
}

void AIPlayer::FaceTransform(const ObjectRef& target) {
  if (Transform* t = target.transform()) LookAtDirection(t->position() - transform().position());
}

void AIPlayer::Trigger(std::string_view name) {
  if (animator) animator->SetTrigger(name);
}

}  // namespace zf
