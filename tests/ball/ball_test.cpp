// The ball's states and the operations that move it between them: catch requests, tackles,
// slide tackles, freeze and reset, the trail, the fall-through recovery and the contact sounds.
#include <gtest/gtest.h>

#include <glm/gtx/norm.hpp>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "ball_scene.h"
#include "engine/ui.h"

namespace zf::test {
namespace {

// Puts the ball and a few avatars into a bare match scene, calls the catch, tackle, slide, kick,
// freeze and reset operations at chosen moments, and checks who holds the ball and what its body
// does. Control mostly enters through an avatar's catcher, which acts on the shared ball; ball and
// catcher both record the possession, so both sides are checked. A held ball is kinematic with its
// collider off, a free one is back under physics. Many rules depend on the time since the last
// catch, release, dribble or slide, so the order and length of the waits matter as much as the
// calls.
constexpr float kNear = 1e-4f;

// The tolerance holds for each axis by itself, not for the distance between the points.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---------------------------------------------------------------------------------------------
// Catch requests.
// ---------------------------------------------------------------------------------------------

struct CatchGapCase {
  const char* name;
  double gap;            // seconds between the first catch and the second request
  // Separates the two refusals: with the ball free only the time lock can stop the second request,
  // with it held the holder can too.
  bool releasedBetween;  // the first holder let the ball go before the second request
  bool secondHolds;
  bool refused;  // "Catched too soon"
};

TEST(BallCatch, SecondRequestWithinATenthOfASecondIsRefused) {
  const CatchGapCase cases[] = {
      {"0.05 s later, ball free again", 0.05, true, false, true},
      {"0.1 s later, ball free again", 0.1, true, true, false},
      {"0.05 s later, ball still held", 0.05, false, false, true},
      {"0.1 s later, ball still held: handled and ignored", 0.1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    // Far from the ball, so only the explicit requests below touch it.
    Avatar first = s.AddAvatar("First", Side::Red, {10, 0.5f, 0});
    Avatar second = s.AddAvatar("Second", Side::Blue, {-10, 0.5f, 0});
    s.GiveBall(first);
    ASSERT_EQ(s.Holder(), first.object);
    if (c.releasedBetween) s.ball->ClearCatcher();
    // One step as long as the gap, so the second request comes at the boundary itself and not a
    // frame to either side.
    s.tw.Step(c.gap);

    LogCapture log;
    s.GiveBall(second);
    EXPECT_EQ(log.Contains("Catched too soon"), c.refused);
    EXPECT_EQ(log.Contains("A player catched the ball!"), c.secondHolds);
    EXPECT_EQ(s.Holder() == second.object, c.secondHolds);
    // The catcher keeps its own reference to the ball, which must agree with the holder the ball
    // names.
    EXPECT_EQ(static_cast<bool>(second.catcher->catchedBall), c.secondHolds);
    if (!c.releasedBetween) {
      EXPECT_EQ(s.Holder(), first.object);
    }
  }
}

TEST(BallCatch, TakingTheBallTurnsPhysicsOffAndRecordsTheToucher) {
  BallScene s;
  Avatar red = s.AddAvatar("Red1", Side::Red, {10, 0.5f, 0});
  int raised = 0;
  s.ball->onCatchEvent.Subscribe([&] { ++raised; });
  LogCapture log;
  s.GiveBall(red);

  EXPECT_EQ(s.ball->catchedTeam, Side::Red);
  // While held, the ball is moved by script; an active body or collider would push against the
  // holder.
  EXPECT_TRUE(s.body->isKinematic());
  EXPECT_FALSE(s.collider->enabled());
  EXPECT_EQ(red.catcher->catchedBall.get(), s.ball);
  EXPECT_EQ(s.ball->lastTouchedBy.get(), red.player);
  EXPECT_DOUBLE_EQ(s.ball->lastCatchTime, s.Now());
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(log.Contains("Something happens here"));

  // A held ball is carried to its holder by script.
  s.tw.RunFor(2.0);
  // The avatar stands about 10 units from the ball when it takes it, so this closeness can only
  // come from the carrying.
  EXPECT_LT(glm::distance(s.BallPosition(), red.object->transform().position()), 0.05f);
}

// ---------------------------------------------------------------------------------------------
// Tackles.
// ---------------------------------------------------------------------------------------------

struct TackleCase {
  const char* name;
  bool opponentCatches;  // the opponent catches the ball first
  double holdFor;        // seconds the opponent holds it
  bool release;          // then lets it go (a leave stamp) ...
  bool dribble;          // ... or marks a dribble
  // For rows with neither a release nor a dribble this is 0 and the tackle comes right after the
  // hold.
  double thenWait;       // seconds from the release or the dribble mark to the tackle
  bool taken;
};

// The rows bracket three separate locks: a catch protects the holder for 1.4 s but not 1.6 s, a
// release blocks tackles at 0.2 s but not 0.3 s, and a dribble does at 0.9 s but not 1.1 s. The
// release and dribble rows hold for 2 s first, so the catch lock has already run out and cannot be
// the cause.
TEST(BallTackle, TakesTheBallOnlyWhenTheGuardsPass) {
  const TackleCase cases[] = {
      {"free ball, every lock long past", false, 0.0, false, false, 0.0, true},
      {"opponent holding it for 1.6 s", true, 1.6, false, false, 0.0, true},
      {"opponent holding it for 1.4 s", true, 1.4, false, false, 0.0, false},
      {"free ball 0.2 s after it left a holder", true, 2.0, true, false, 0.2, false},
      {"free ball 0.3 s after it left a holder", true, 2.0, true, false, 0.3, true},
      {"held ball 0.9 s after a dribble mark", true, 2.0, false, true, 0.9, false},
      {"held ball 1.1 s after a dribble mark", true, 2.0, false, true, 1.1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    s.ball->canCatch = false;  // keeps the automatic catch out of the way; tackles ignore it
    Avatar opponent = s.AddAvatar("Opponent", Side::Red, {10, 0.5f, 0});
    Avatar tackler = s.AddAvatar("Tackler", Side::Blue, {-10, 0.5f, 0});
    if (c.opponentCatches) {
      s.GiveBall(opponent);
      s.tw.RunFor(c.holdFor);
      if (c.release) s.ball->ClearCatcher();
      if (c.dribble) opponent.catcher->Dribble();
      s.tw.RunFor(c.thenWait);
    }
    // Noted before the tackle, because a refused one must leave things as they were: the ball
    // stays with the opponent, or stays free in the 0.2 s row.
    const bool opponentHeld = s.Holder() == opponent.object;
    tackler.catcher->OnTackle(*s.ball);

    EXPECT_EQ(s.Holder() == tackler.object, c.taken);
    EXPECT_EQ(static_cast<bool>(tackler.catcher->catchedBall), c.taken);
    if (c.taken) {
      EXPECT_EQ(s.ball->catchedTeam, Side::Blue);
      EXPECT_EQ(s.ball->lastTouchedBy.get(), tackler.player);
      EXPECT_FALSE(opponent.catcher->catchedBall) << "the tackled holder lets go";
      EXPECT_TRUE(s.body->isKinematic());
      EXPECT_FALSE(s.collider->enabled());
    } else {
      EXPECT_EQ(s.Holder() == opponent.object, opponentHeld);
    }
  }
}

TEST(BallTackle, OnlineATackleIsOnlyReportedAndTheServerDecides) {
  BallScene s;
  s.settings->isMultiplayer = true;
  Avatar opponent = s.AddAvatar("Opponent", Side::Red, {10, 0.5f, 0});
  Avatar tackler = s.AddAvatar("Tackler", Side::Blue, {-10, 0.5f, 0});
  s.GiveBall(opponent);
  // Past the 1.6 s that is enough offline, so it is the online mode and not the catch lock that
  // keeps the ball with the opponent.
  s.tw.RunFor(2.0);
  tackler.catcher->OnTackle(*s.ball);
  EXPECT_EQ(s.Holder(), opponent.object);
  EXPECT_FALSE(tackler.catcher->catchedBall);
}

TEST(BallCatch, OnlineAFreeBallIsOnlyClaimedAndStaysFreeUntilTheServerAnswers) {
  BallScene s;
  s.settings->isMultiplayer = true;
  Avatar you = s.AddAvatar("You", Side::Blue, {10, 0.5f, 0});
  s.tw.RunFor(1.0);
  // Asks the ball directly rather than through the scene helper, which in an online match attaches
  // the ball at once and would skip the claim.
  s.ball->CatchedBy(*you.catcher, *you.player);
  EXPECT_FALSE(s.ball->IsHeld()) << "a refused claim would otherwise leave the ball on this foot";
  EXPECT_FALSE(you.catcher->catchedBall);
  const double claimed = s.ball->lastCatchClaimTime;
  s.ball->CatchedBy(*you.catcher, *you.player);
  EXPECT_EQ(s.ball->lastCatchClaimTime, claimed) << "claims are spaced, not sent every frame";
  // Stands in for the accepted answer; only now do ball and catcher name each other.
  you.catcher->AttachBall();  // the server's "attachBall"
  EXPECT_EQ(s.Holder(), you.object);
  EXPECT_EQ(you.catcher->catchedBall.get(), s.ball);
}

// ---------------------------------------------------------------------------------------------
// Slide tackles.
// ---------------------------------------------------------------------------------------------

struct SlideCase {
  const char* name;
  bool held;
  bool knocked;
};

// A slide frees the ball and pushes it, whether or not somebody held it. The slider is recorded as
// the last toucher but never as the holder, and the old holder's own reference is cleared too.
TEST(BallSlideTackle, KnocksTheBallAwayFromTheSliderHeldOrFree) {
  const SlideCase cases[] = {
      {"held by an opponent", true, true},
      {"lying free", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
    holder.object->SetActive(c.held);  // without a holder nobody may pick the ball up meanwhile
    if (c.held) {
      // The holder stands over the ball and picks it up without being told, so the wait ends at
      // the catch or fails after one second.
      ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == holder.object; }, 1.0));
    }
    s.tw.RunFor(1.6);  // past the tackle lock
    // Placed relative to the ball, 3 units along x and 0.3 higher. The flattened direction from
    // slider to ball is then (-1, 0, 0), with the difference in height gone.
    Avatar slider = s.AddAvatar("Slider", Side::Red, s.BallPosition() + Vector3(3.0f, 0.3f, 0.0f));
    // Along the ground, whatever the heights of the slider and the ball.
    const Vector3 away = math::SafeNormalize(math::Flat(s.BallPosition() - slider.object->transform().position()));
    int raised = 0;
    // The slider's own catch event is raised once even though it takes no ball, so subscribers
    // must not read it as possession.
    slider.catcher->onCatchEvent.Subscribe([&] { ++raised; });

    slider.catcher->SlideTackle();

    EXPECT_FALSE(s.ball->IsHeld());
    EXPECT_FALSE(slider.catcher->catchedBall) << "the slider never takes the ball";
    EXPECT_FALSE(holder.catcher->catchedBall);
    EXPECT_EQ(s.ball->catchedTeam, std::nullopt);
    EXPECT_FALSE(s.body->isKinematic());
    // A push of 10 on a resting ball gives a speed of 10 divided by its mass, so the expected
    // value follows the mass if that is changed.
    ExpectNear(s.body->velocity(), away * (10.0f / s.body->mass), 1e-3f);
    EXPECT_EQ(s.ball->lastTouchedBy.get(), slider.player);
    EXPECT_DOUBLE_EQ(s.ball->lastSlideTackleTime, s.Now());
    EXPECT_EQ(raised, 1);
  }
}

TEST(BallSlideTackle, LocksCatchesForOneSecondAndTacklesForOneAndAHalf) {
  struct Case {
    double after;
    bool catchable;
    bool tackleTakes;
  };
  // At 0.9 s both locks hold, at 1.05 s and 1.4 s only the tackle lock does, and at 1.6 s both are
  // over.
  const Case cases[] = {{0.9, false, false}, {1.05, true, false}, {1.4, true, false}, {1.6, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("seconds after the slide: " + std::to_string(c.after));
    BallScene s;
    Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
    ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == holder.object; }, 1.0));
    s.tw.RunFor(1.6);
    Avatar slider = s.AddAvatar("Slider", Side::Red, {-3, 0.5f, 0});
    // Far off on the other side, so it cannot pick the ball up by itself and only the explicit
    // tackle can give it the ball.
    Avatar tackler = s.AddAvatar("Tackler", Side::Red, {-30, 0.5f, 0});
    slider.catcher->SlideTackle();
    ASSERT_FALSE(s.ball->IsHeld());

    s.tw.RunFor(c.after);
    EXPECT_EQ(s.ball->CheckCatchState(), c.catchable);
    // The tackle is tried only on a ball that is still free; this way a take measures the lock
    // left by the slide, not one left by a new catch.
    if (!s.ball->IsHeld()) tackler.catcher->OnTackle(*s.ball);
    EXPECT_EQ(s.Holder() == tackler.object, c.tackleTakes);
  }
}

// One second after the catch is inside its lock of about one and a half, so the holder keeps the
// ball, but the slider's attempt time is set all the same.
TEST(BallSlideTackle, WithinTheTackleLockOfACatchNothingHappens) {
  BallScene s;
  Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
  ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == holder.object; }, 1.0));
  s.tw.RunFor(1.0);
  Avatar slider = s.AddAvatar("Slider", Side::Red, {-3, 0.5f, 0});
  slider.catcher->SlideTackle();
  EXPECT_EQ(s.Holder(), holder.object);
  EXPECT_DOUBLE_EQ(slider.catcher->lastTackleTime, s.Now()) << "the attempt is still stamped";
}

// ---------------------------------------------------------------------------------------------
// Kicks.
// ---------------------------------------------------------------------------------------------

TEST(BallKick, AFreeBallIsLeftAlone) {
  BallScene s;
  const double before = s.ball->lastKickTime;
  LogCapture log;
  // Nobody holds the ball, so the call must have no effect: no new kick time, no log line and no
  // speed despite the power given.
  s.ball->Kick(Vector3(1, 0, 0), 30.0f);
  EXPECT_EQ(s.ball->lastKickTime, before);
  EXPECT_FALSE(log.ContainsPrefix("Kicking ball with force"));
  // Wider than the usual tolerance, since a ball resting on the ground under physics can keep a
  // tiny speed.
  ExpectNear(s.body->velocity(), Vector3(0.0f), 0.05f);
}

// ---------------------------------------------------------------------------------------------
// Freeze and reset.
// ---------------------------------------------------------------------------------------------

TEST(BallReset, PutsTheBallAtTheCentreAtRestAndDropsTheCatchSubscribers) {
  BallScene s;
  // Away from the centre, so that the return to it is a real move.
  Avatar holder = s.AddAvatar("Holder", Side::Blue, {6, 0.5f, 4});
  s.GiveBall(holder);
  s.tw.RunFor(0.5);
  s.ball->onCatchEvent.Subscribe([] {});
  s.ball->onCatchEvent.Subscribe([] {});
  // Switched off so that the reset has something to restore; left off, it would keep avatars from
  // catching after the kick-off.
  s.ball->canCatch = false;

  LogCapture log;
  s.ball->Reset();

  // The height matches the start position of the scene, a little above the pitch, unlike the
  // origin that freezing uses.
  ExpectNear(s.BallPosition(), Vector3(0.0f, 0.35f, 0.0f), kNear);
  ExpectNear(s.body->velocity(), Vector3(0.0f), kNear);
  ExpectNear(s.body->angularVelocity(), Vector3(0.0f), kNear);
  EXPECT_FALSE(s.ball->IsHeld());
  EXPECT_EQ(s.ball->catchedTeam, std::nullopt);
  EXPECT_FALSE(holder.catcher->catchedBall);
  // Subscribers belong to one round of play: those who still want the event have to subscribe
  // again after a reset.
  EXPECT_EQ(s.ball->onCatchEvent.count(), 0u);
  EXPECT_TRUE(s.ball->canCatch);
  EXPECT_FALSE(s.body->isKinematic());
  EXPECT_TRUE(s.collider->enabled());
  EXPECT_TRUE(log.Contains("Resetting ball"));
}

// Freezing differs from a reset in three ways: the ball is hidden, it stays kinematic with its
// collider off, and the subscribers are kept. It does take the ball from its holder, as a reset
// does.
TEST(BallFreeze, HidesTheBallAtTheOriginAndKeepsTheCatchSubscribers) {
  BallScene s;
  GameObject& canvas = s.tw.Create("Canvas");
  canvas.AddComponent<Canvas>();
  GameObject& marker = s.tw.Create("BallTarget", &canvas);
  s.ball->ballTarget = &marker.AddComponent<RectTransform>();
  Avatar holder = s.AddAvatar("Holder", Side::Blue, {6, 0.5f, 4});
  s.GiveBall(holder);
  s.tw.RunFor(0.5);
  // Stays 0 to the end: neither freezing nor the later reset counts as a catch.
  int raised = 0;
  s.ball->onCatchEvent.Subscribe([&] { ++raised; });
  s.ball->onCatchEvent.Subscribe([&] { ++raised; });

  LogCapture log;
  s.ball->Freeze();

  EXPECT_FALSE(s.ball->gameObject().activeSelf());
  EXPECT_FALSE(marker.activeSelf()) << "the screen marker goes with the ball";
  ExpectNear(s.BallPosition(), Vector3(0.0f), kNear);
  EXPECT_FALSE(s.ball->IsHeld());
  EXPECT_FALSE(holder.catcher->catchedBall);
  EXPECT_TRUE(s.body->isKinematic());
  EXPECT_FALSE(s.collider->enabled());
  EXPECT_EQ(s.ball->onCatchEvent.count(), 2u);
  EXPECT_TRUE(log.Contains("Freezing ball"));

  // The frozen ball stays put; the next kick-off brings it back to life.
  s.tw.RunFor(1.0);
  // With its object inactive and its body kinematic the ball does not fall during this second.
  ExpectNear(s.BallPosition(), Vector3(0.0f), kNear);
  s.ball->Reset();
  EXPECT_TRUE(s.ball->gameObject().activeSelf());
  EXPECT_EQ(s.ball->onCatchEvent.count(), 0u);
  s.tw.RunFor(1.5);
  // The reset leaves it 0.35 above the origin, and a ball at rest on the pitch has its centre one
  // radius up, so this proves that physics works again.
  EXPECT_NEAR(s.BallPosition().y, BallBodyDef().radius, 0.02f) << "it falls onto the pitch again";
  EXPECT_EQ(raised, 0);
}

// ---------------------------------------------------------------------------------------------
// Per-frame work.
// ---------------------------------------------------------------------------------------------

TEST(BallTrail, AJumpOfMoreThanTheThresholdInOneFrameClearsTheTrail) {
  // The two jumps lie on either side of the limit: 0.6 squared is 0.36 and keeps the trail, 0.8
  // squared is 0.64 and clears it.
  struct Case {
    float jump;
    bool cleared;
  };
  // The threshold is a squared distance of 0.5: a jump of sqrt(0.5) = 0.707.
  for (const Case c : {Case{0.6f, false}, Case{0.8f, true}}) {
    SCOPED_TRACE("jump " + std::to_string(c.jump));
    BallScene s;
    auto& trail = s.ball->gameObject().AddComponent<TrailRenderer>();
    s.ball->trailRenderer = &trail;
    s.tw.Step();
    // Earlier steps may have cleared the trail already, so the clears are counted from here.
    const uint32_t before = trail.clearCount();
    // Moves the body in one go, as a correction of the position would; without a clear the trail
    // would draw a streak across the gap.
    s.body->Teleport(s.BallPosition() + Vector3(c.jump, 0.0f, 0.0f));
    s.tw.Step();
    EXPECT_EQ(trail.clearCount() - before, c.cleared ? 1u : 0u);
    EXPECT_TRUE(trail.emitting);
  }
}

// The trail stops once the ball is held and starts again in the step after the kick that frees it.
TEST(BallTrail, IsDrawnOnlyWhileTheBallIsFree) {
  BallScene s;
  auto& trail = s.ball->gameObject().AddComponent<TrailRenderer>();
  s.ball->trailRenderer = &trail;
  Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
  ASSERT_TRUE(s.tw.RunUntil([&] { return s.ball->IsHeld(); }, 1.0));
  s.tw.Step();
  EXPECT_FALSE(trail.emitting);
  s.tw.RunFor(0.6);
  holder.catcher->Kick(1.0f, Vector3(1, 0, 0));
  s.tw.Step();
  EXPECT_TRUE(trail.emitting);
}

TEST(BallGlitch, ABallBelowThePitchReturnsToTheOriginFreeAndAtRest) {
  struct Case {
    const char* name;
    bool held;
    bool online;
    bool recovered;
  };
  const Case cases[] = {
      {"free ball", false, false, true},
      {"ball carried by a holder that fell through", true, false, true},
      {"online the room server owns the ball's place", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BallScene s;
    // Must be set before the ball is given, because the scene then uses the online way of
    // attaching it.
    s.settings->isMultiplayer = c.online;
    // With the ground in place the collision could push the ball up again and hide whether the
    // recovery works.
    s.ground->GetComponent<GroundCollider>()->SetEnabled(false);  // a hole in the pitch
    Avatar holder = s.AddAvatar("Holder", Side::Blue, {20, 0.5f, 0});
    if (c.held) {
      s.GiveBall(holder);
      // Both are moved: a held ball is pulled to its holder, so moving the ball alone would leave
      // it on its way back up. Its body is kinematic here, hence the plain transform instead of a
      // teleport.
      holder.object->transform().SetPosition(Vector3(20.0f, -5.0f, 0.0f));
      s.ball->transform().SetPosition(Vector3(20.0f, -5.0f, 0.0f));
    } else {
      s.body->Teleport(Vector3(20.0f, -5.0f, 0.0f));
      // A falling speed, so that the check for rest afterwards shows it was cleared.
      s.body->SetVelocity(Vector3(0.0f, -3.0f, 0.0f));
    }
    LogCapture log;
    s.tw.Step();
    EXPECT_EQ(log.Contains("Check glitch"), c.recovered);
    if (!c.recovered) {
      // Online the ball is left below the pitch, and the remaining checks, which describe a
      // recovered ball, do not apply.
      EXPECT_LT(s.BallPosition().y, -1.0f);
      continue;
    }
    ExpectNear(s.BallPosition(), Vector3(0.0f), kNear);
    ExpectNear(s.body->velocity(), Vector3(0.0f), kNear);
    EXPECT_FALSE(s.ball->IsHeld());
    EXPECT_EQ(s.ball->catchedTeam, std::nullopt);
    EXPECT_FALSE(holder.catcher->catchedBall);
    EXPECT_FALSE(s.body->isKinematic());
    EXPECT_TRUE(s.collider->enabled());
  }
}

// Nobody calls a release when the holder vanishes, so the ball has to notice it by itself and turn
// its body and collider on again; otherwise it would hang in the air where the holder was.
TEST(BallHolder, AHolderDestroyedWhileHoldingLeavesTheBallFree) {
  BallScene s;
  Avatar bot = s.AddAvatar("Bot", Side::Red, {1, 0.5f, 0});
  ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == bot.object; }, 1.0));
  s.tw.world.Destroy(bot.object);
  // Two steps leave room for the removal to take effect and for the ball to react.
  s.tw.Step();
  s.tw.Step();
  EXPECT_FALSE(s.ball->IsHeld());
  EXPECT_EQ(s.ball->catchedTeam, std::nullopt);
  EXPECT_FALSE(s.body->isKinematic());
  EXPECT_TRUE(s.collider->enabled());
  s.tw.RunFor(1.5);
  EXPECT_NEAR(s.BallPosition().y, BallBodyDef().radius, 0.02f) << "it drops onto the pitch";
}

TEST(BallVisuals, TheGroundMarkerFollowsTheBallOnTheGround) {
  BallScene s;
  GameObject& marker = s.tw.Create("BallGround");
  s.ball->ballGround = marker;
  // Raised 2 units, so a marker that copied the whole position would float; only x and z may
  // follow, at a fixed height of 0.01.
  s.body->Teleport(Vector3(3.0f, 2.0f, -4.0f));
  s.tw.Step();
  const Vector3 p = s.BallPosition();
  ExpectNear(marker.transform().position(), Vector3(p.x, 0.01f, p.z), kNear);
}

// The time since the catch decides whether foot touches move the ball: after one second they do
// nothing, beyond one and a half they draw it off the holder's position.
TEST(BallVisuals, AHeldBallDriftsToTheFootTouchOnlyAfterOneAndAHalfSeconds) {
  BallScene s;
  Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
  GameObject& model = s.tw.Create("Model", &s.ball->gameObject());
  s.ball->ballModel = model;
  s.GiveBall(holder);
  s.tw.RunFor(1.0);
  // Early in the possession the ball stays with the holder whatever the feet do.
  for (int i = 0; i < 20; ++i) {
    // Repeated in each step, since a single touch might fade before it is measured. These 20 steps
    // have to end within the first 1.5 s, so a longer loop or step length would break the check
    // below.
    holder.catcher->FeetKick(Vector3(1.0f, 0.2f, 0.0f), 10.0f);
    s.tw.Step();
  }
  EXPECT_LT(glm::distance(s.BallPosition(), Vector3(0, 0.5f, 0)), 0.05f);
  s.tw.RunFor(0.5);
  for (int i = 0; i < 30; ++i) {
    holder.catcher->FeetKick(Vector3(1.0f, 0.2f, 0.0f), 10.0f);
    s.tw.Step();
  }
  // The touch lies on the positive x side of a holder at x = 0, so the drift has to show there.
  EXPECT_GT(s.BallPosition().x, 0.02f) << "drawn toward the touched foot";
  // Moving the holder rolls the model.
  const Quaternion before = model.transform().rotation();
  // The holder is moved while it keeps the ball, so the turning of the model comes from the ball
  // being carried and not from a free roll.
  holder.object->transform().SetPosition(Vector3(0.0f, 0.5f, 2.0f));
  s.tw.RunFor(0.2);
  EXPECT_GT(math::Angle(before, model.transform().rotation()), 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Contacts and sounds.
// ---------------------------------------------------------------------------------------------

TEST(BallContacts, BordersBounceAndTheGroundThudsAtAVariedPitch) {
  BallScene s;
  s.ball->bounceSound = s.AddSound("BounceSound", "Game.Bounce");
  s.ball->groundSound = s.AddSound("GroundSound", "Game.Ground");
  GameObject& wall = s.tw.Create("Border");
  wall.transform().SetPosition(Vector3(3.0f, 1.0f, 0.0f));
  auto& box = wall.AddComponent<BoxCollider>();
  box.size = Vector3(0.5f, 2.0f, 10.0f);
  // Follows the changes of size and position, so that the collider is brought up to date with
  // both.
  box.Refresh();
  auto& audio = s.tw.services.audio;

  // Dropped from a height it lands on the ground.
  audio.Clear();
  s.body->Teleport(Vector3(0.0f, 2.0f, 0.0f));
  s.tw.RunFor(1.0);
  // At least one, because a dropped ball may bounce and land more than once.
  ASSERT_GE(audio.PlayCount("Game.Ground"), 1);
  for (const auto& v : audio.Voices()) {
    if (v.clipName != "Game.Ground") continue;
    // The pitch is drawn anew within this range, so the test checks the limits and not one value.
    EXPECT_GE(v.params.pitch, 0.8f);
    EXPECT_LE(v.params.pitch, 1.2f);
  }
  EXPECT_EQ(audio.PlayCount("Game.Bounce"), 0);

  // Rolled into the wall it bounces off it.
  s.body->SetVelocity(Vector3(8.0f, 0.0f, 0.0f));
  ASSERT_TRUE(s.tw.RunUntil([&] { return audio.PlayCount("Game.Bounce") > 0; }, 1.5));
  // The run stops at the first bounce, so a count of 2 would mean that one contact played the
  // sound twice.
  EXPECT_EQ(audio.PlayCount("Game.Bounce"), 1);
  EXPECT_LT(s.body->velocity().x, 0.0f) << "it comes back off the border";
}

TEST(BallContacts, EveryHitPlaysTheHitSoundAtAVariedPitch) {
  BallScene s;
  s.ball->hitSound = s.AddSound("HitSound", "Game.Kick");
  auto& audio = s.tw.services.audio;
  audio.Clear();
  for (int i = 0; i < 20; ++i) s.ball->OnHit();
  ASSERT_EQ(audio.PlayCount("Game.Kick"), 20);
  // Both start outside the allowed range, on the far side of each other, so the first voice
  // replaces the two of them.
  float lowest = 2.0f;
  float highest = 0.0f;
  for (const auto& v : audio.Voices()) {
    lowest = std::min(lowest, v.params.pitch);
    highest = std::max(highest, v.params.pitch);
  }
  EXPECT_GE(lowest, 0.8f);
  EXPECT_LE(highest, 1.2f);
  // A fixed pitch would give a spread of 0. Twenty hits make it very unlikely that varied ones all
  // fall within 0.05.
  EXPECT_GT(highest - lowest, 0.05f) << "the pitch varies";
}

// The power decides the sound: 1.0 plays the kick and 0.4 the pass, and the other clip must stay
// silent.
TEST(BallContacts, AShotSoundsAsAKickAndAPassAsAPass) {
  const struct {
    float kickPower;
    const char* clip;
    const char* notClip;
  } cases[] = {{1.0f, "Game.Kick", "Game.Pass"}, {0.4f, "Game.Pass", "Game.Kick"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    BallScene s;
    s.ball->kickSound = s.AddSound("KickSound", "Game.Kick");
    s.ball->passSound = s.AddSound("PassSound", "Game.Pass");
    Avatar holder = s.AddAvatar("Holder", Side::Blue, {0, 0.5f, 0});
    ASSERT_TRUE(s.tw.RunUntil([&] { return s.Holder() == holder.object; }, 1.0));
    auto& audio = s.tw.services.audio;
    // Cleared after the catch, so sounds from picking the ball up are not counted as part of the
    // kick.
    audio.Clear();
    // The avatar aims at itself by default; with no aimed object the two rows differ in power
    // alone.
    holder.catcher->aimTarget = ObjectRef();
    holder.catcher->KickToTarget(c.kickPower, &s.tw.Create("Target").transform());
    EXPECT_EQ(audio.PlayCount(c.clip), 1);
    EXPECT_EQ(audio.PlayCount(c.notClip), 0);
  }
}

}  // namespace
}  // namespace zf::test
