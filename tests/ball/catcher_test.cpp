// The possession component: the automatic catch and its guards, kicks toward a target, tackles
// with the local user's points, and the foot touches of the animation events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "ball/kick_ball_listener.h"
#include "ball_scene.h"
#include "engine/animation.h"
#include "engine/ui.h"
#include "hud/camera_shake.h"
#include "hud/overlay.h"

namespace zf::test {
namespace {

// The tolerance applies to each axis separately, so the distance between the two points may exceed
// it slightly. A failing axis doesn't stop the other two from being checked and reported.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---------------------------------------------------------------------------------------------
// Automatic catch.
// ---------------------------------------------------------------------------------------------

struct AutoCatchCase {
  // One row of the guard table. `setup` changes the scene after the avatar exists and before the
  // single frame that is tested, and `caught` is the result expected from that frame.
  const char* name;
  float distance;  // from the ball's centre to the component, along x
  std::function<void(BallScene&, Avatar&)> setup;
  bool caught;
};

// Each time guard is tried on both sides of its limit where the table gives two rows: 0.2 s
// refused and 0.3 s allowed after a holder lost the ball, 0.9 s and 1.1 s after a dribble, 0.4 s
// and 0.6 s after the avatar's own kick. Reach is counted to the ball's surface, which is why a
// centre 2.1 units away is still caught and one 2.4 away is not.
TEST(CatcherAutomaticCatch, TakesAFreeBallInReachUnlessAGuardHoldsIt) {
  auto none = [](BallScene&, Avatar&) {};
  const AutoCatchCase cases[] = {
      {"free ball in reach", 1.5f, none, true},
      {"the ball's surface just within 2 units", 2.1f, none, true},
      {"the ball's surface beyond 2 units", 2.4f, none, false},
      {"left a holder 0.2 s ago", 1.5f, [](BallScene& s, Avatar&) { s.ball->lastLeaveTime = s.Now() - 0.2; }, false},
      {"left a holder 0.3 s ago", 1.5f, [](BallScene& s, Avatar&) { s.ball->lastLeaveTime = s.Now() - 0.3; }, true},
      {"dribbled 0.9 s ago", 1.5f, [](BallScene& s, Avatar&) { s.ball->lastDribbleTime = s.Now() - 0.9; }, false},
      {"dribbled 1.1 s ago", 1.5f, [](BallScene& s, Avatar&) { s.ball->lastDribbleTime = s.Now() - 1.1; }, true},
      {"slide-tackled 0.9 s ago", 1.5f, [](BallScene& s, Avatar&) { s.ball->lastSlideTackleTime = s.Now() - 0.9; },
       false},
      {"canCatch clear", 1.5f, [](BallScene& s, Avatar&) { s.ball->canCatch = false; }, false},
      {"this avatar kicked 0.4 s ago", 1.5f, [](BallScene& s, Avatar& a) { a.catcher->lastKickTime = s.Now() - 0.4; },
       false},
      {"this avatar kicked 0.6 s ago", 1.5f, [](BallScene& s, Avatar& a) { a.catcher->lastKickTime = s.Now() - 0.6; },
       true},
      {"kick-off countdown running", 1.5f, [](BallScene& s, Avatar&) { s.controller->countDown = 2; }, false},
      {"pause after a goal", 1.5f, [](BallScene& s, Avatar&) { s.controller->isGameActive = false; }, false},
      {"online: the room server hands out the ball", 1.5f,
       [](BallScene& s, Avatar&) { s.settings->isMultiplayer = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each row, so that time stamps and flags set by one guard can't hold back the
    // next row.
    BallScene s;
    Avatar a = s.AddAvatar("Avatar", Side::Blue, s.BallPosition() + Vector3(c.distance, 0.0f, 0.0f));
    // This has to come after AddAvatar, because some rows write to the avatar's own catcher, and
    // before the step, because the guards are read during that frame.
    c.setup(s, a);
    int raised = 0;
    a.catcher->onCatchEvent.Subscribe([&] { ++raised; });
    // Exactly one frame. A longer run would let the short time locks expire, and a row expected to
    // be refused would end in a catch.
    s.tw.Step();
    // Possession is recorded on both the ball and the catcher, so both ends are compared with the
    // expectation. A link set on one side only fails here.
    EXPECT_EQ(s.Holder() == a.object, c.caught);
    EXPECT_EQ(a.catcher->catchedBall.get() == s.ball, c.caught);
    EXPECT_EQ(raised, c.caught ? 1 : 0);
  }
}

// Runs a whole kick-off with an avatar standing within reach and checks that the catch comes only
// after the countdown has reached zero. The predicate given to RunUntil doubles as a recorder
// while it waits.
TEST(CatcherAutomaticCatch, NothingIsCaughtDuringTheKickOffCountdown) {
  BallScene s;
  s.controller->isGameActive = false;  // the pause after a goal, which a kick-off ends
  // Reset starts the countdown at 3, and the avatar is added only afterwards so that it keeps the
  // place given to it beside the ball.
  s.controller->Reset();
  ASSERT_EQ(s.controller->countDown, 3);
  // The kick-off put every avatar on its spot; this one stands right by the ball.
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(1.0f, 0.5f, 0.0f));
  int framesCounting = 0;
  bool heldWhileCounting = false;
  const bool caught = s.tw.RunUntil(
      [&] {
        if (s.controller->countDown > 0) {
          ++framesCounting;
          // Once set, the flag stays set, so a ball held for a single counting frame and then
          // dropped still fails the test.
          heldWhileCounting |= s.ball->IsHeld();
        }
        return s.Holder() == a.object;
      },
      5.0);
  EXPECT_TRUE(caught);
  EXPECT_FALSE(heldWhileCounting);
  // Keeps the check above from passing for nothing: with no counting frames the flag would stay
  // false. At 60 frames a second, 120 frames are two seconds.
  EXPECT_GT(framesCounting, 120) << "the countdown lasted its ticks";
  EXPECT_EQ(s.controller->countDown, 0);
}

// The avatar starts about 15 units from the ball and the bone only 1 unit from it. A catch in the
// first frame is therefore possible only if the snap comes before the distance test; in the other
// order it would come a frame late.
TEST(CatcherAutomaticCatch, SnapsToItsBoneBeforeLooking) {
  BallScene s;
  GameObject& bone = s.tw.Create("Bone");
  bone.transform().SetPosition(s.BallPosition() + Vector3(1.0f, 0.0f, 0.0f));
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(15.0f, 0.5f, 0.0f));
  a.catcher->snapToBone = bone;
  s.tw.Step();
  EXPECT_EQ(s.Holder(), a.object);
  ExpectNear(a.object->transform().position(), bone.transform().position(), 1e-5f);
}

TEST(CatcherCatch, ACatchWhileHoldingIsLoggedAndIgnored) {
  BallScene s;
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(15.0f, 0.5f, 0.0f));
  s.GiveBall(a);
  // Lets the clock move on from the first catch. Without this, a wrongly repeated time stamp would
  // equal the old one and the comparison below would prove nothing.
  s.tw.RunFor(0.5);
  int raised = 0;
  a.catcher->onCatchEvent.Subscribe([&] { ++raised; });
  const double caughtAt = s.ball->lastCatchTime;
  LogCapture log;
  // The second catch is asked for directly, past the guards of the automatic one, so the refusal
  // seen here is AttachBall's own.
  a.catcher->AttachBall();
  EXPECT_TRUE(log.Contains("Already catched ball!"));
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(s.ball->lastCatchTime, caughtAt);
  EXPECT_EQ(s.Holder(), a.object);
}

// ---------------------------------------------------------------------------------------------
// The ball point: the component's object kept at a body point, moved to it each frame of play.
// ---------------------------------------------------------------------------------------------

/// An avatar built as the game builds it: a root under a holder, a turning model with the
/// bone, and the possession component on its own object under the root.
struct BoneAvatar {
  GameObject* root = nullptr;
  GameObject* model = nullptr;
  GameObject* bone = nullptr;
  Catcher* catcher = nullptr;
  TeamPlayer* player = nullptr;
  GameObject* probe = nullptr;  // beside the component's object: works out what a snap gives
};

BoneAvatar AddBoneAvatar(BallScene& s, const Vector3& position) {
  // The holder is off the origin and turned, so that no level of the tree is plain.
  GameObject& holder = s.tw.Create("Holder");
  holder.transform().localPosition = Vector3(0.3f, 0.0f, -0.7f);
  holder.transform().localRotation = glm::angleAxis(0.3f, Vector3(0.0f, 1.0f, 0.0f));
  BoneAvatar a;
  a.root = &s.tw.Create("Avatar", &holder);
  // Sets the world position, so the holder's offset doesn't shift the avatar. The holder's turn of
  // 0.3 radians still adds to the model's facing.
  a.root->transform().SetPosition(position);
  a.player = &a.root->AddComponent<TeamPlayer>();
  a.player->team = Side::Blue;
  a.player->gameController = s.controller;
  a.model = &s.tw.Create("Model", a.root);
  a.model->transform().localPosition = Vector3(0.0f, -1.0f, 0.0f);
  a.bone = &s.tw.Create("BallPoint", a.model);
  // With the model 1 unit below the root, the bone stands 0.75 below the root and 0.6 ahead of it
  // in the direction the model faces. The tests place roots 0.65 above the ball, which leaves the
  // bone 0.1 below the ball's centre.
  a.bone->transform().localPosition = Vector3(0.0f, 0.25f, 0.6f);
  // The component's object is a sibling of the model and not its child. Turning the model moves
  // the bone but leaves this object where it was relative to the root until the next snap, and the
  // tests below depend on that difference.
  GameObject& hand = s.tw.Create("Catcher", a.root);
  a.catcher = &hand.AddComponent<Catcher>();
  a.catcher->snapToBone = *a.bone;
  a.catcher->gameBall = s.ball;
  a.catcher->ownerPlayer = a.player;
  a.catcher->gameController = s.controller;
  a.catcher->gameSettings = s.settings;
  // Has the same parent as the component's object, so a world position set on it goes through the
  // same conversion and rounding as a snap does.
  a.probe = &s.tw.Create("Probe", a.root);
  return a;
}

/// The local position a move to `point` made now gives (made on the probe).
Vector3 LocalOfMoveNow(const BoneAvatar& a, const GameObject& point) {
  // Sets a world position and reads back the local one, which holds what a snap stores. Only the
  // probe moves; the catcher's object is left alone.
  a.probe->transform().SetPosition(point.transform().position());
  return a.probe->transform().localPosition;
}

/// Where an object moved to `localFromMove` stands now, the avatar having moved on since.
Vector3 PointAfterMove(const Vector3& localFromMove, const BoneAvatar& a) {
  a.probe->transform().localPosition = localFromMove;
  return a.probe->transform().position();
}

// No tolerance: the expected value is made on the probe through the same transforms as the real
// snap, so even a tiny difference points to another pose or another order of steps.
void ExpectSameBits(const Vector3& actual, const Vector3& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// Guards against looking for the ball from the point of the previous frame. The avatar is moved so
// that only the bone's new place is within reach, and one frame must be enough for the catch.
TEST(CatcherBallPoint, TheFirstFrameTheBallComesNearCatchesIt) {
  BallScene s;
  BoneAvatar a = AddBoneAvatar(s, Vector3(25.0f, 1.0f, 0.0f));
  s.tw.RunFor(0.5);  // frames with the ball far away
  ASSERT_FALSE(s.ball->IsHeld());
  // Taken before the avatar turns, so it holds the local point left by the last frame that ran.
  const Vector3 lastLocal = LocalOfMoveNow(a, *a.bone);
  // The avatar turns about and comes to the ball facing it: the bone is in reach of the ball,
  // the point of the last frame's pose (ahead of the old facing) is not.
  a.model->transform().localRotation = glm::angleAxis(math::kPi, Vector3(0.0f, 1.0f, 0.0f));
  // Read after the turn and in world space, because the holder's rotation is part of the facing
  // too.
  const Vector3 forward = a.model->transform().forward();
  // The root stands 2.4 behind the ball along the new facing. The bone, 0.6 ahead, is about 1.8
  // from the ball, while the old point now lies 0.6 behind the root, about 3.0 away.
  a.root->transform().SetPosition(s.BallPosition() - forward * 2.4f + Vector3(0.0f, 0.65f, 0.0f));
  // Checks the premise: if the old point were in reach as well, the catch would not show which of
  // the two was used.
  ASSERT_GT(glm::distance(PointAfterMove(lastLocal, a), s.BallPosition()), 2.3f);
  s.tw.Step();
  EXPECT_EQ(s.Holder(), &a.catcher->gameObject());
}

TEST(CatcherBallPoint, AKickOffTakerHoldsTheBallAtThePointOfItsLastFrameOfPlay) {
  // Play stops while the ball is far from the avatar; the countdown puts the avatar by the
  // ball, which its tackle takes: the ball follows the point of the last snap, on today's place.
  BallScene s;
  BoneAvatar a = AddBoneAvatar(s, Vector3(25.0f, 1.0f, 3.0f));
  a.model->transform().localRotation = glm::angleAxis(1.2f, Vector3(0.0f, 1.0f, 0.0f));
  s.tw.RunFor(0.2);
  const Vector3 local = LocalOfMoveNow(a, *a.bone);
  // From here the snap no longer runs, so the component's object keeps its last local place while
  // the avatar is moved and turned.
  s.controller->countDown = 3;
  // The turn from 1.2 to -2.0 radians is nearly half a circle, which puts the bone about 1.2 units
  // from the kept point. The checks below can therefore tell the two apart.
  a.model->transform().localRotation = glm::angleAxis(-2.0f, Vector3(0.0f, 1.0f, 0.0f));
  a.root->transform().SetPosition(s.BallPosition() + Vector3(0.0f, 0.65f, -0.8f));
  s.tw.Step();
  // The automatic catch is off during the countdown, so the ball has to be taken by an explicit
  // tackle. The kept point is roughly 1 unit from the ball, well within reach.
  a.catcher->Tackle();
  ASSERT_EQ(s.Holder(), &a.catcher->gameObject());
  ExpectSameBits(a.catcher->BallPoint(), PointAfterMove(local, a));
  // The held ball is drawn toward that point, not toward the bone.
  const float before = glm::distance(s.BallPosition(), PointAfterMove(local, a));
  s.tw.Step();
  EXPECT_LT(glm::distance(s.BallPosition(), PointAfterMove(local, a)), before);
}

// Separates two effects of a move: the point jumps to the bone in the frame of the move, and the
// held ball then closes in on it over the following frame.
TEST(CatcherBallPoint, TheHeldBallFollowsThePointTheFrameAfterTheAvatarMoves) {
  BallScene s;
  BoneAvatar a = AddBoneAvatar(s, s.BallPosition() + Vector3(0.0f, 0.65f, -0.6f));
  s.tw.Step();
  ASSERT_EQ(s.Holder(), &a.catcher->gameObject());
  s.tw.RunFor(0.5);
  a.root->transform().SetPosition(a.root->transform().position() + Vector3(0.0f, 0.0f, 3.0f));
  a.model->transform().localRotation = glm::angleAxis(1.5f, Vector3(0.0f, 1.0f, 0.0f));
  s.tw.Step();  // the snap of this frame puts the point at the bone
  ExpectSameBits(a.catcher->BallPoint(), PointAfterMove(LocalOfMoveNow(a, *a.bone), a));
  // The avatar stays still from here on, so the distances before and after the step are measured
  // to the same point and a drop means that the ball itself moved.
  const float before = glm::distance(s.BallPosition(), a.catcher->BallPoint());
  s.tw.Step();
  EXPECT_LT(glm::distance(s.BallPosition(), a.catcher->BallPoint()), before);
}

// ---------------------------------------------------------------------------------------------
// Kicks.
// ---------------------------------------------------------------------------------------------

struct KickCase {
  const char* name;
  float power;
  Vector3 target;  // aim target, relative to the kicker
  Vector3 offset;
  Vector3 velocity;  // expected launch velocity (mass 1)
  // Shows the force after scaling by power, so 30 at full power and 7.5 at a quarter. It is logged
  // even when there is no direction to push in.
  const char* logLine;
};

// The launch velocity is the unit direction from the kicker to the target plus offset, times 30,
// times power. For the pass at an angle, (3, 0, 4) has length 5 and gives (0.6, 0, 0.8); at power
// 0.3 the speed is 9, hence (5.4, 0, 7.2). In the offset row (10, 0, 0) + (-10, 0, 10) leaves (0,
// 0, 10), a shot along z.
TEST(CatcherKick, LaunchesTowardTheAimTargetWithForceTimesPower) {
  const KickCase cases[] = {
      {"full shot along x", 1.0f, {10, 0, 0}, {0, 0, 0}, {30, 0, 0}, "Kicking ball with force: 30"},
      {"short pass", 0.25f, {0, 0, 10}, {0, 0, 0}, {0, 0, 7.5f}, "Kicking ball with force: 7.5"},
      {"pass at an angle", 0.3f, {3, 0, 4}, {0, 0, 0}, {5.4f, 0, 7.2f}, "Kicking ball with force: 9"},
      {"offset turns the shot", 1.0f, {10, 0, 0}, {-10, 0, 10}, {0, 0, 30}, "Kicking ball with force: 30"},
      {"target at the kicker, no offset: released without a push",
       1.0f,
       {0, 0, 0},
       {0, 0, 0},
       {0, 0, 0},
       "Kicking ball with force: 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    // The expected velocities equal the impulse only for a mass of 1, so another mass stops the
    // test here instead of failing each row for an unclear reason.
    ASSERT_FLOAT_EQ(s.body->mass, 1.0f);
    const Vector3 at(15.0f, 0.5f, 0.0f);
    Avatar a = s.AddAvatar("Kicker", Side::Blue, at);
    GameObject& target = s.tw.Create("Target");
    target.transform().SetPosition(at + c.target);
    a.catcher->aimTarget = target;
    s.GiveBall(a);
    s.tw.RunFor(0.2);

    LogCapture log;
    a.catcher->Kick(c.power, c.offset);

    // Read straight after the kick with no frame in between, before gravity or contacts can change
    // the velocity.
    ExpectNear(s.body->velocity(), c.velocity, 1e-3f);
    EXPECT_TRUE(log.Contains(c.logLine));
    EXPECT_FALSE(a.catcher->catchedBall);
    EXPECT_FALSE(s.ball->IsHeld());
    EXPECT_EQ(s.ball->catchedTeam, std::nullopt);
    // While held, the ball is out of the physics. The kick has to make the body dynamic again and
    // turn its collider on, or the ball would hang in place or pass through things.
    EXPECT_FALSE(s.body->isKinematic());
    EXPECT_TRUE(s.collider->enabled());
    // Three stamps for different locks: the catcher's own keeps the kicker off the ball longest,
    // and the ball's leave time holds back everyone for a shorter while.
    EXPECT_DOUBLE_EQ(a.catcher->lastKickTime, s.Now());
    EXPECT_DOUBLE_EQ(s.ball->lastKickTime, s.Now());
    EXPECT_DOUBLE_EQ(s.ball->lastLeaveTime, s.Now());
  }
}

// The mate and the aim target lie in different directions, so the velocity shows which one was
// used. Both are 8 units away, yet the speed is 30 times 0.5, so distance sets only the direction.
TEST(CatcherKick, KickToTargetAimsAtTheGivenTransformOrElseTheAimTarget) {
  BallScene s;
  const Vector3 at(15.0f, 0.5f, 0.0f);
  Avatar a = s.AddAvatar("Kicker", Side::Blue, at);
  GameObject& mate = s.tw.Create("Mate");
  mate.transform().SetPosition(at + Vector3(0, 0, -8));
  GameObject& aim = s.tw.Create("Aim");
  aim.transform().SetPosition(at + Vector3(8, 0, 0));
  a.catcher->aimTarget = aim;

  s.GiveBall(a);
  s.tw.RunFor(0.2);
  a.catcher->KickToTarget(0.5f, &mate.transform());
  ExpectNear(s.body->velocity(), Vector3(0, 0, -15), 1e-3f);

  s.tw.RunFor(0.3);  // the catch request lock
  // The first kick sent the ball away at 15 units a second, so it is brought back near the avatar
  // before being handed over again.
  s.body->Teleport(at + Vector3(0, 3, 0));
  s.GiveBall(a);
  s.tw.RunFor(0.2);
  a.catcher->KickToTarget(0.5f, nullptr);
  ExpectNear(s.body->velocity(), Vector3(15, 0, 0), 1e-3f);

  // Without a ball, kicks do nothing.
  const double kickedAt = a.catcher->lastKickTime;
  // Moves the clock on, so that a kick wrongly stamped without a ball would differ from the
  // recorded time.
  s.tw.Step();
  a.catcher->Kick(1.0f, Vector3(0.0f));
  a.catcher->KickToTarget(1.0f, nullptr);
  EXPECT_EQ(a.catcher->lastKickTime, kickedAt);
}

struct KickLockCase {
  const char* name;
  bool otherAvatarNear;
  // Seconds from the kick until the first catch that is allowed.
  double lock;
};

// Two locks run from the same kick: 0.25 s on the ball for everyone and 0.5 s on the kicker. With
// another avatar near, that one takes the ball at the first limit; alone, the kicker has to wait
// for the second.
TEST(CatcherKick, AfterAKickOthersWaitAQuarterSecondAndTheKickerHalfASecond) {
  const KickLockCase cases[] = {
      {"another avatar next to the ball", true, 0.25},
      {"the kicker alone", false, 0.5},
  };
  constexpr double kFrame = 1.0 / 60.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    Avatar kicker = s.AddAvatar("Kicker", Side::Blue, s.BallPosition() + Vector3(0.5f, 0.3f, 0.0f));
    Avatar other = s.AddAvatar("Other", Side::Red, s.BallPosition() + Vector3(-0.8f, 0.3f, 0.0f));
    // Both rows build the same two avatars. An inactive one takes no part in the frames, which
    // leaves the kicker alone.
    other.object->SetActive(c.otherAvatarNear);
    // The kicker aims at itself: a kick without a push, the ball drops at its feet.
    ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == kicker.object; }, 1.0));
    s.tw.RunFor(0.3);
    kicker.catcher->Kick(1.0f, Vector3(0.0f));
    const double kickedAt = s.Now();

    ASSERT_TRUE(s.tw.RunUntil([&] { return s.ball->IsHeld(); }, 2.0));
    const double elapsed = s.Now() - kickedAt;
    EXPECT_EQ(s.Holder(), c.otherAvatarNear ? other.object : kicker.object);
    // The catch can happen only on a frame, so the time may run over the lock by up to one frame.
    // The extra 1e-6 absorbs the rounding of summed frame times.
    EXPECT_GE(elapsed, c.lock - 1e-6);
    EXPECT_LE(elapsed, c.lock + kFrame + 1e-6) << "caught in the first frame the lock allows";
  }
}

// ---------------------------------------------------------------------------------------------
// Tackles.
// ---------------------------------------------------------------------------------------------

struct TackleReachCase {
  const char* name;
  float distance;
  bool mainPlayer;
  bool taken;
  bool shakes;
};

// A tackle measures to the ball's centre, unlike the automatic catch: 2.05 is refused here
// although 2.1 is caught there. The camera shakes only for a successful tackle by the main player.
TEST(CatcherTackle, ReachesOnlyWithinTheCatchRadiusAndShakesTheUsersCamera) {
  const TackleReachCase cases[] = {
      {"user within reach", 1.9f, true, true, true},
      {"user just out of reach", 2.05f, true, false, false},
      {"bot within reach", 1.9f, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    auto& shake = s.tw.Create("Camera").AddComponent<CameraShake>();
    s.controller->cameraShake = &shake;
    Avatar holder = s.AddAvatar("Holder", Side::Red, Vector3(20.0f, 0.5f, 0.0f));
    s.GiveBall(holder);
    // A fresh holder is protected from tackles for a time, and 2 s is past that. A shorter wait
    // would have the tackles in reach refused as well.
    s.tw.RunFor(2.0);
    // Placed from the ball's present position and not the holder's, since the held ball may have
    // moved during the wait.
    Avatar tackler =
        s.AddAvatar("Tackler", Side::Blue, s.BallPosition() + Vector3(0.0f, 0.0f, c.distance), c.mainPlayer);
    tackler.object->SetActive(false);  // only the explicit tackle acts

    tackler.catcher->Tackle();
    EXPECT_EQ(s.Holder() == tackler.object, c.taken);
    EXPECT_EQ(shake.isShaking, c.shakes);
    EXPECT_DOUBLE_EQ(tackler.catcher->lastTackleTime, s.Now()) << "stamped in reach or not";
  }
}

struct TackleScoreCase {
  const char* name;
  // Also used when no one holds the ball: the holder is still created, on the red side and far
  // away, but is never given the ball.
  std::optional<Side> holderTeam;  // none for a free ball
  double holdFor;
  bool isYou;
  int points;
};

// Points need three things together: the tackler is the user, the ball really changes hands, and
// it doesn't come from a team mate. The row with the team mate is the one where the ball is taken
// and nothing is scored.
TEST(CatcherTackle, TheUsersTackleScoresOnlyWhenTheBallChangesHands) {
  const TackleScoreCase cases[] = {
      {"user takes it from an opponent", Side::Red, 2.0, true, 2},
      {"user takes a free ball", std::nullopt, 2.0, true, 2},
      {"user takes it from a team mate", Side::Blue, 2.0, true, 0},
      {"user's tackle refused: the opponent caught it 1 s ago", Side::Red, 1.0, true, 0},
      {"a bot takes it from an opponent", Side::Red, 2.0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    GameObject& hud = s.tw.Create("Overlay");
    auto& overlay = hud.AddComponent<Overlay>();
    GameObject& label = s.tw.Create("AddingScoreText", &hud);
    overlay.addingScoreText = &label.AddComponent<Text>();
    s.controller->overlay = &overlay;

    Avatar holder = s.AddAvatar("Holder", c.holderTeam.value_or(Side::Red), Vector3(20.0f, 0.5f, 0.0f));
    if (c.holderTeam) {
      s.GiveBall(holder);
      s.tw.RunFor(c.holdFor);
    }
    Avatar you = s.AddAvatar("You", Side::Blue, Vector3(-20.0f, 0.5f, 0.0f), c.isYou);
    // Called directly, without the reach test of Tackle, which is why it works with the two
    // avatars 40 units apart.
    you.catcher->OnTackle(*s.ball);

    const bool taken = s.Holder() == you.object;
    // The expected result comes from the hold time: 1.0 s is refused and 2.0 s succeeds. For the
    // free ball no time passes, and its 2.0 only marks the row as one where the ball is taken.
    EXPECT_EQ(taken, c.holdFor > 1.5);
    EXPECT_EQ(you.player->score, c.points);
    // A tackle without points must leave the label empty and not show a zero.
    EXPECT_EQ(overlay.addingScoreText->text, c.points ? "+2 tackle" : "");
  }
}

// With an even chance, 400 calls give 200 grunts on average with a standard deviation of 10. The
// bounds lie five deviations away on each side, so a chance failure is very unlikely, while a
// sound played each time or not at all is caught.
TEST(CatcherTackle, BeingTackledGruntsAboutHalfTheTime) {
  BallScene s;
  Avatar a = s.AddAvatar("Avatar", Side::Red, Vector3(20.0f, 0.5f, 0.0f));
  a.catcher->tackleGruntSound = s.AddSound("Grunt", "Game.Kick");
  auto& audio = s.tw.services.audio;
  audio.Clear();
  for (int i = 0; i < 400; ++i) a.catcher->TackledBy();
  EXPECT_GT(audio.PlayCount("Game.Kick"), 150);
  EXPECT_LT(audio.PlayCount("Game.Kick"), 250);
}

// Seeds wrap around the list of points: with three points, 4 gives index 1 and -1 gives index 2.
// The plain remainder of -1 in C++ is -1, so negative seeds need their own handling. An empty list
// gives null instead of dividing by zero.
TEST(CatcherLookups, EnemyPointsWrapBySeedAndTheSessionIdComesFromTheOwner) {
  BallScene s;
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(15.0f, 0.5f, 0.0f));
  EXPECT_EQ(a.catcher->GetEnemyPositionPoints(3), nullptr);
  GameObject& p0 = s.tw.Create("P0");
  GameObject& p1 = s.tw.Create("P1");
  GameObject& p2 = s.tw.Create("P2");
  a.catcher->enemyPositionPoints = {p0, p1, p2};
  EXPECT_EQ(a.catcher->GetEnemyPositionPoints(0), &p0.transform());
  EXPECT_EQ(a.catcher->GetEnemyPositionPoints(4), &p1.transform());
  EXPECT_EQ(a.catcher->GetEnemyPositionPoints(-1), &p2.transform());

  EXPECT_EQ(a.catcher->GetSessionId(), "");
  a.player->sessionId = "abc123";
  EXPECT_EQ(a.catcher->GetSessionId(), "abc123");
  // With no owner the lookup has to return an empty string rather than reach through the missing
  // player.
  a.catcher->ownerPlayer.reset();
  EXPECT_EQ(a.catcher->GetSessionId(), "");
}

// ---------------------------------------------------------------------------------------------
// Foot touches and the animation events.
// ---------------------------------------------------------------------------------------------

struct Feet {
  GameObject* model = nullptr;
  KickBallListener* listener = nullptr;
  // In the order left foot, right foot, then left, right, back and forward dribble. The names in
  // AddFeet, the wiring to the listener and the indexes in the test table all rely on this order.
  GameObject* points[6] = {};
};

/// An animated model under the avatar with a foot or dribble point at a distinct place each.
Feet AddFeet(BallScene& s, Avatar& a) {
  Feet f;
  f.model = &s.tw.Create("Model", a.object);
  f.listener = &f.model->AddComponent<KickBallListener>();
  f.listener->catcher = a.catcher;
  const char* names[6] = {"LeftFoot", "RightFoot", "LeftDribble", "RightDribble", "BackDribble", "ForwardDribble"};
  for (int i = 0; i < 6; ++i) {
    f.points[i] = &s.tw.Create(names[i], f.model);
    // The points are 0.1 apart along x, far more than the 1e-6 tolerance of the checks, so picking
    // the wrong one can't pass.
    f.points[i]->transform().localPosition = Vector3(0.1f * static_cast<float>(i + 1), 0.0f, 0.3f);
  }
  f.listener->leftFoot = f.points[0];
  f.listener->rightFoot = f.points[1];
  f.listener->leftDribblePosition = f.points[2];
  f.listener->rightDribblePosition = f.points[3];
  f.listener->backDribblePosition = f.points[4];
  f.listener->forwardDribblePosition = f.points[5];
  return f;
}

// The side words are matched by exact case, so "left" falls through to the right point, as does an
// empty word. "Forward" has a point of its own for a dribble but not for a kick, where it also
// means the right foot.
TEST(KickBallListenerTouches, EachSideWordPicksItsPointAndAnyOtherWordTheRight) {
  struct Case {
    const char* function;
    const char* side;
    int point;  // index into Feet::points
  };
  const Case cases[] = {
      {"KickBall", "Left", 0},       {"KickBall", "Right", 1},    {"KickBall", "Forward", 1},
      {"DribbleBall", "Left", 2},    {"DribbleBall", "Right", 3}, {"DribbleBall", "Backward", 4},
      {"DribbleBall", "Forward", 5}, {"DribbleBall", "left", 3},  {"DribbleBall", "", 3},
  };
  BallScene s;
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(15.0f, 0.5f, 0.0f));
  Feet f = AddFeet(s, a);
  // A touch reaches the ball only through a catcher that holds it; without this, the vector would
  // stay at zero for each row.
  s.GiveBall(a);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " \"" + c.side + "\"");
    // Cleared before each event, so that a touch that does nothing can't pass on the value left by
    // the row before.
    s.ball->feetKickVector = Vector3(0.0f);
    EXPECT_TRUE(f.listener->OnAnimationEvent(c.function, c.side));
    ExpectNear(s.ball->feetKickVector, f.points[c.point]->transform().position(), 1e-6f);
  }
  EXPECT_FALSE(f.listener->OnAnimationEvent("Footstep", "Left")) << "other events are left to others";
}

// Covers the full path from a clip's timed event through the listener and the catcher to the ball.
// Time is advanced by hand, so each call passes exactly one event.
TEST(KickBallListenerTouches, TheAnimatorsClipEventsReachTheHeldBall) {
  BallScene s;
  Avatar a = s.AddAvatar("Avatar", Side::Blue, Vector3(15.0f, 0.5f, 0.0f));
  Feet f = AddFeet(s, a);
  auto controller = std::make_shared<AnimatorController>();
  AnimationClip clip;
  clip.name = "Dribble";
  clip.length = 1.0f;
  clip.loop = true;
  // Times are in seconds within the 1 s clip. As it loops, the event at 0.1 comes round again at
  // 1.1.
  clip.events = {{0.1f, "DribbleBall", "Backward"}, {0.6f, "KickBall", "Left"}};
  controller->clips.push_back(clip);
  AnimatorState state;
  state.name = "Dribble";
  state.clip = "Dribble";
  controller->states.push_back(state);
  controller->defaultState = "Dribble";
  auto& animator = f.model->AddComponent<Animator>();
  animator.controller = controller;

  // Without a ball the touches do nothing.
  animator.Advance(0.2f);
  ExpectNear(s.ball->feetKickVector, Vector3(0.0f), 1e-6f);

  s.GiveBall(a);
  animator.Advance(0.5f);  // 0.2 -> 0.7: the left foot
  ExpectNear(s.ball->feetKickVector, f.points[0]->transform().position(), 1e-6f);
  animator.Advance(0.5f);  // 0.7 -> 1.2: wraps past the back dribble point
  ExpectNear(s.ball->feetKickVector, f.points[4]->transform().position(), 1e-6f);
}

}  // namespace
}  // namespace zf::test
