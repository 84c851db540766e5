#include "runner/autopilot.h"

#include <cmath>

#include "ball/ball.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "rules/team_player.h"
#include "runtime/headless/scripted_input.h"

namespace zf {

namespace {
// Degrees of camera turn per pixel of drag at the default sensitivity.
constexpr float kDegreesPerPixel = 0.2f * 1.01f;
constexpr float kMaxLookStep = 45.0f;  // pixels per frame
constexpr float kShootRange = 14.0f;
constexpr float kTackleRange = 1.8f;
// A keeping autopilot comes out for a free ball this close to its goal, and otherwise stands
// this far in front of the goal's middle toward the ball.
constexpr float kKeeperComeOutRange = 8.0f;
constexpr float kKeeperGuardDistance = 2.5f;
// It dives for a ball coming at it faster than this (units/s) from closer than this.
constexpr float kKeeperShotSpeed = 6.0f;
constexpr float kKeeperDiveRange = 9.0f;
// Online, a field autopilot not chasing the other side's holder (or a free ball in its own
// half) stands this share of the way from the ball back to its own goal.
constexpr float kCoverShare = 0.45f;

/// True when `at` is nearer `team`'s own net than the other side's.
bool InOwnHalf(GameController& gc, Side team, const Vector3& at) {
  Transform* own = gc.GetNetPositionBasedOnTeam(team);
  Transform* other = gc.GetNetPositionBasedOnTeam(Opposite(team));
  if (!own || !other) return false;
  return glm::length(math::Flat(at - own->position())) < glm::length(math::Flat(at - other->position()));
}
}  // namespace

float YawTowards(const Vector3& from, const Vector3& to) { return math::YawOf(to - from); }

Autopilot::Autopilot(World& world, ScriptedInput& input) : world_(world), input_(input) {}

double Autopilot::Now() const { return world_.time().gameTime(); }

bool Autopilot::Bind() {
  if (player_ && ball_ && gc_ && camera_) return true;
  player_ = world_.FindObjectOfType<Player>(true);
  ball_ = world_.FindObjectOfType<Ball>(true);
  gc_ = world_.FindObjectOfType<GameController>(true);
  camera_ = world_.FindObjectOfType<CameraController>(true);
  const float w = static_cast<float>(input_.screenWidth());
  const float h = static_cast<float>(input_.screenHeight());
  moveOrigin_ = {w * 0.18f, h * 0.3f};
  lookPos_ = {w * 0.7f, h * 0.72f};
  return player_ && ball_ && gc_ && camera_;
}

Vector2 Autopilot::CenterOf(const char* objectName) const {
  GameObject* o = world_.Find(objectName);
  auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
  return rt ? rt->GetScreenRect().center() : Vector2(-1.0f);
}

void Autopilot::Release(int finger) {
  if (input_.IsTouching(finger)) input_.TouchUp(finger);
}

void Autopilot::Steer(const Vector3& worldDirection, bool sprint) {
  const Vector3 flat = math::SafeNormalize(math::Flat(worldDirection));
  if (flat == Vector3(0.0f)) {
    Release(kMoveFinger);
    return;
  }
  // The stick is read relative to the camera: turn the world direction back by its yaw.
  const Vector3 stick = math::YawRotation(-camera_->yaw) * flat;
  const float radius = std::max(20.0f, static_cast<float>(input_.screenHeight()) * 150.0f / 1080.0f);
  const float reach = sprint ? radius * 1.3f : radius * 0.7f;
  const Vector2 pos = moveOrigin_ + Vector2(stick.x, stick.z) * reach;
  if (!input_.IsTouching(kMoveFinger))
    input_.TouchDown(kMoveFinger, moveOrigin_);
  else
    input_.TouchMove(kMoveFinger, pos);
}

void Autopilot::Look(float targetYaw) {
  const float error = math::DeltaAngle(camera_->yaw, targetYaw);
  if (!input_.IsTouching(kLookFinger)) {
    input_.TouchDown(kLookFinger, lookPos_);
    return;
  }
  const float px = std::clamp(error / kDegreesPerPixel, -kMaxLookStep, kMaxLookStep);
  if (std::abs(px) < 0.5f) return;
  // Keep the finger on the right half: walk it back to the middle when it drifts far.
  Vector2 next = lookPos_ + Vector2(px, 0.0f);
  const float w = static_cast<float>(input_.screenWidth());
  if (next.x < w * 0.55f || next.x > w * 0.95f) {
    input_.TouchUp(kLookFinger);
    lookPos_ = {w * 0.72f, lookPos_.y};
    return;
  }
  lookPos_ = next;
  input_.TouchMove(kLookFinger, lookPos_);
}

void Autopilot::DriveKeeper(double now, const Vector3& me, const Vector3& ballPos, const Vector3& goal, bool mine) {
  Player& player = *player_;
  GameController& gc = *gc_;
  const Side myTeam = player.teamPlayer ? player.teamPlayer->team : Side::Blue;
  Transform* ownNet = gc.GetNetPositionBasedOnTeam(myTeam);
  const Vector3 home = ownNet ? ownNet->position() : Vector3(0.0f);
  hadBall_ = mine;
  if (mine) {
    // Clear it up the pitch at once: a long kick with the keeper's own button, once aimed.
    Release(kMoveFinger);
    Look(YawTowards(me, goal));
    const bool aimed = std::abs(math::DeltaAngle(camera_->yaw, YawTowards(me, goal))) < 10.0f;
    if (hand_ == Hand::Free && aimed && ElapsedMoreThan(now, lastDecision_, 0.8)) {
      const Vector2 button = CenterOf("KeeperShootButton");
      if (button.x >= 0.0f) {
        input_.TouchDown(kButtonFinger, button);
        hand_ = Hand::Charging;
        handSince_ = now;
        chargeFor_ = 1.0;
        lastDecision_ = now;
      }
    }
    return;
  }
  Look(YawTowards(me, ballPos));
  const bool free = !ball_->catchedTeam;
  // A shot coming at the goal and passing beside the keeper: dive across with a swipe on the
  // pad, to the side where it will cross the keeper's line.
  const float dt = world_.time().deltaTime();
  const Vector3 ballVelocity = dt > 0.0f ? (ballPos - lastBallPos_) / dt : Vector3(0.0f);
  lastBallPos_ = ballPos;
  const Vector3 fromGoal = math::Flat(me - home);
  const Vector3 out = math::SafeNormalize(fromGoal == Vector3(0.0f) ? math::Flat(-home) : fromGoal);
  const float closing = -glm::dot(math::Flat(ballVelocity), out);
  const float gap = glm::dot(math::Flat(ballPos - me), out);
  if (free && closing > kKeeperShotSpeed && gap > 0.0f && gap < kKeeperDiveRange && hand_ == Hand::Free &&
      ElapsedMoreThan(now, lastSwipe_, 1.0)) {
    const Vector3 crossing = ballPos + math::Flat(ballVelocity) * (gap / closing);
    const Vector3 right = math::YawRotation(camera_->yaw) * Vector3(1.0f, 0.0f, 0.0f);
    const float across = glm::dot(crossing - me, right);
    const Vector2 pad = CenterOf("DribblePad");
    if (std::abs(across) > 0.8f && pad.x >= 0.0f && !input_.IsTouching(kButtonFinger)) {
      input_.TouchDown(kButtonFinger, pad);
      swipeTo_ = pad + Vector2(across > 0.0f ? 90.0f : -90.0f, 0.0f);
      hand_ = Hand::Swiping;
      handSince_ = now;
      lastSwipe_ = now;
    }
  }
  // Come out for a free ball near the goal; otherwise stand a little off the line, between the
  // ball and the middle of the goal.
  const float ballFromGoal = glm::length(math::Flat(ballPos - home));
  if (free && ballFromGoal < kKeeperComeOutRange) {
    Steer(ballPos - me, false);
    return;
  }
  const Vector3 guard = home + math::SafeNormalize(math::Flat(ballPos - home)) * kKeeperGuardDistance;
  const Vector3 to = guard - me;
  if (glm::length(math::Flat(to)) > 0.5f)
    Steer(to, false);
  else
    Release(kMoveFinger);
}

void Autopilot::Drive() {
  if (!Bind()) return;
  Player& player = *player_;
  Ball& ball = *ball_;
  GameController& gc = *gc_;
  if (!player.gameObject().activeInHierarchy()) return;
  const bool playing = gc.isGameActive && !gc.isGameOver;
  if (!playing || gc.countDown > 0) {
    Release(kMoveFinger);
    Release(kLookFinger);
    Release(kButtonFinger);
    hand_ = Hand::Free;
    return;
  }

  const double now = Now();
  const Vector3 me = player.transform().position();
  const Vector3 ballPos = ball.transform().position();
  const Side myTeam = player.teamPlayer ? player.teamPlayer->team : Side::Blue;
  const Side theirTeam = Opposite(myTeam);
  Transform* theirNet = gc.GetNetPositionBasedOnTeam(theirTeam);
  const Vector3 goal = theirNet ? theirNet->position() : Vector3(0.0f);
  const bool mine = player.HasBall();

  // The button finger finishes what it started.
  if (hand_ == Hand::Charging && ElapsedAtLeast(now, handSince_, chargeFor_)) {
    Release(kButtonFinger);
    hand_ = Hand::Free;
  } else if (hand_ == Hand::Swiping) {
    if (!ElapsedAtLeast(now, handSince_, 0.1)) {
      input_.TouchMove(kButtonFinger, swipeTo_);
    } else {
      Release(kButtonFinger);
      hand_ = Hand::Free;
    }
  }

  if (player.isGoalKeeper) {
    // Online a user may keep goal: then the autopilot keeps it as a person would.
    DriveKeeper(now, me, ballPos, goal, mine);
    return;
  }

  if (mine) {
    // Pick a spot across the goal mouth once per possession: like a person, the autopilot
    // does not always find the corner.
    if (!hadBall_) aimOffset_ = world_.random().Range(-1.9f, 1.9f);
    hadBall_ = true;
    const Vector3 spot = goal + Vector3(0.0f, 0.0f, aimOffset_);
    Look(YawTowards(me, spot));
    const float toGoal = glm::length(math::Flat(goal - me));
    const bool aimed = std::abs(math::DeltaAngle(camera_->yaw, YawTowards(me, spot))) < 6.0f;
    Steer(goal - me, toGoal > kShootRange + 4.0f && player.stamina > 0.3f);
    if (hand_ == Hand::Free && aimed && toGoal < kShootRange && ElapsedMoreThan(now, lastDecision_, 0.8)) {
      // Hold the action button: longer from further away (the power table's bands). A keeper
      // (online a user may keep goal) shoots with the keeper's own button.
      const Vector2 button = CenterOf(player.isGoalKeeper ? "KeeperShootButton" : "ActionButton");
      if (button.x >= 0.0f) {
        input_.TouchDown(kButtonFinger, button);
        hand_ = Hand::Charging;
        handSince_ = now;
        chargeFor_ = toGoal > 12.0f ? 1.0 : 0.7;
        lastDecision_ = now;
      }
    } else if (hand_ == Hand::Free && ElapsedMoreThan(now, lastDecision_, 1.5)) {
      // Under pressure far from goal: pass, or sidestep with a swipe on the dribble pad.
      TeamPlayer* nearest = gc.GetClosestPlayer(me, theirTeam);
      const float pressure = nearest ? glm::length(math::Flat(nearest->transform().position() - me)) : 99.0f;
      if (pressure < 3.5f && toGoal > kShootRange) {
        if (world_.random().Range(0, 2) == 0) {
          input_.TapKey(Key::R);
        } else if (ElapsedMoreThan(now, lastSwipe_, 3.0)) {
          const Vector2 pad = CenterOf("DribblePad");
          if (pad.x >= 0.0f && !input_.IsTouching(kButtonFinger)) {
            const float side = world_.random().Range(0, 2) == 0 ? -1.0f : 1.0f;
            input_.TouchDown(kButtonFinger, pad);
            swipeTo_ = pad + Vector2(side * 90.0f, 10.0f);
            hand_ = Hand::Swiping;
            handSince_ = now;
            lastSwipe_ = now;
          }
        }
        lastDecision_ = now;
      }
    }
    return;
  }

  hadBall_ = false;
  // Without the ball: chase it when it is free or the other side's, else keep a lane open
  // ahead of the holder toward the goal.
  Look(YawTowards(me, ballPos));
  const bool free = !ball.catchedTeam;
  const bool theirs = ball.catchedTeam == theirTeam;
  const float toBall = glm::length(math::Flat(ballPos - me));
  // Chase like a team mate would: when nearest of the side to the ball, or close to it. The
  // side's nearest is asked only when it decides.
  const auto nearestOfSide = [&] {
    TeamPlayer* nearestMate = gc.GetClosestPlayer(ballPos, myTeam);
    return nearestMate && player.teamPlayer && nearestMate == player.teamPlayer.get();
  };
  if ((free || theirs) && (toBall < 6.0f || nearestOfSide())) {
    Steer(ballPos - me, toBall > 6.0f && player.stamina > 0.4f);
    if (theirs && toBall < kTackleRange && ElapsedMoreThan(now, lastTackle_, 1.3)) {
      input_.TapKey(Key::Space);
      lastTackle_ = now;
    }
  } else if (gc.IsOnline() && (theirs || (free && InOwnHalf(gc, myTeam, ballPos)))) {
    // Online the team mates are other users, not the bots that mark offline: a person not
    // chasing the holder (or a free ball in its own half) drops back goal-side of it, on its
    // own side of the pitch.
    Transform* ownNet = gc.GetNetPositionBasedOnTeam(myTeam);
    const Vector3 home = ownNet ? ownNet->position() : Vector3(0.0f);
    const Vector3 cover = math::Lerp(ballPos, home, kCoverShare) + Vector3(0.0f, 0.0f, me.z > ballPos.z ? 3.0f : -3.0f);
    const Vector3 to = cover - me;
    if (glm::length(math::Flat(to)) > 1.5f)
      Steer(to, glm::length(math::Flat(to)) > 8.0f && player.stamina > 0.5f);
    else
      Release(kMoveFinger);
  } else {
    // Keep a lane open ahead of the ball, on the side of the pitch the avatar is on.
    const Vector3 lane =
        ballPos + math::SafeNormalize(goal - ballPos) * 8.0f + Vector3(0.0f, 0.0f, me.z > 0 ? 5.0f : -5.0f);
    const Vector3 to = lane - me;
    if (glm::length(math::Flat(to)) > 2.0f)
      Steer(to, false);
    else
      Release(kMoveFinger);
  }
}

}  // namespace zf
