// The bots in small matches: countdown, freezes, shots, passes, tackles, sidesteps, positioning
// and the goalkeeper, each with the least scene it needs.

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <map>
#include <regex>
#include <set>

#include "ai/ai_scene.h"

namespace zf::test {
namespace {

// Compares headings on the ground plane alone, so a tilt does not disturb the check. The vector
// needs a horizontal part: a forward pointing straight up would leave a zero vector, which
// normalizes to NaN.
Vector3 FlatForward(const Transform& t) { return glm::normalize(math::Flat(t.forward())); }
// The two points must differ on the ground plane, for the same reason as in FlatForward.
Vector3 FlatDirection(const Vector3& from, const Vector3& to) { return glm::normalize(math::Flat(to - from)); }

/// A scene whose objects have started, with play stopped so that the test sets the stamps first.
class BotTest : public ::testing::Test {
 protected:
  // Runs one frame with play off, then leaves it off. A test can set stamps and targets afterwards
  // without a bot having acted on the old ones, and switches play on itself or through PlayFrame.
  void StartObjects() {
    s.game->isGameActive = false;
    s.Step();
  }
  /// Plays one frame and returns its game time.
  double PlayFrame() {
    // Play stays on after the call, so later Step and RunFor calls let the bots go on deciding.
    s.game->isGameActive = true;
    s.Step();
    return s.Now();
  }
  // Stamps derived from this time give an exact age in the coming frame. A stamp derived from
  // Now() would be one frame older by the time the bot compares it.
  double NextFrameTime() const { return s.Now() + kAiFrame; }

  // Tests that loop over a table build a local AiScene per case instead of using this one, so
  // stamps, locks and the ball's state do not leak from one case into the next.
  AiScene s;
};

// --- Countdown -------------------------------------------------------------------------------

TEST_F(BotTest, CountdownStandsAtThreeTurnsAtTwoAndStandsAgainAtOne) {
  // From the taker at (1.5, 0) the mate is about 6.1 units away and the far bot about 11.1, so the
  // nearest-mate rule has one clear answer.
  BotParts taker = s.AddBot(Side::Red, {1.5f, 0.0f, 0.0f});
  BotParts mate = s.AddBot(Side::Red, {5.0f, 0.0f, -5.0f});
  BotParts far = s.AddBot(Side::Red, {8.0f, 0.0f, 9.0f});
  MovePoint& marker = s.AddMarker({15.0f, 0.0f, 10.0f});
  s.game->kickOffTeam = Side::Red;
  StartObjects();
  taker.member->isKickOffPlayer = true;
  // With a target to run to, a bot that stands still is held by the countdown and not by the lack
  // of somewhere to go.
  for (const BotParts& b : s.bots) b.ai->targetTransform = ObjectRef(marker.gameObject());
  std::map<AIPlayer*, Vector3> start;
  for (const BotParts& b : s.bots) start[b.ai] = b.root->transform().position();
  const Vector3 initialFacing = FlatForward(mate.root->transform());

  s.game->isGameActive = true;
  s.game->countDown = 3;
  s.RunFor(0.5);
  for (const BotParts& b : s.bots) {
    EXPECT_EQ(b.root->transform().position(), start[b.ai]) << "bots stand during the countdown";
    EXPECT_FALSE(b.animator->GetBool("Running"));
  }
  EXPECT_EQ(FlatForward(mate.root->transform()), initialFacing) << "no turning at 3";
  EXPECT_FALSE(taker.ai->kickToTransform);

  s.game->countDown = 2;
  s.Step();
  // The receiver is chosen in the first frame of count 2, and isKickOffTeamMateDecided records
  // that the choice is made. At count 3 the same field was still empty.
  EXPECT_EQ(taker.ai->kickToTransform, ObjectRef(*mate.root)) << "the nearest mate receives the kick-off";
  EXPECT_TRUE(taker.ai->isKickOffTeamMateDecided);
  EXPECT_NEAR(glm::dot(FlatForward(taker.root->transform()),
                       FlatDirection(taker.root->transform().position(), mate.root->transform().position())),
              1.0f, 1e-4f)
      << "the taker faces its receiver";
  const Vector3 ballPos = s.ball->transform().position();
  EXPECT_NEAR(glm::dot(FlatForward(far.root->transform()), FlatDirection(far.root->transform().position(), ballPos)),
              1.0f, 1e-4f)
      << "every other bot faces the ball";
  // waitForPass holds a moment in the future here, two seconds after the decision. A pass in open
  // play stamps the current time instead, so the two uses must not be confused when the freeze is
  // changed.
  EXPECT_DOUBLE_EQ(mate.member->waitForPass, s.Now() + 2.0) << "the chosen mate is told to wait";

  s.game->countDown = 1;
  const Vector3 farFacing = FlatForward(far.root->transform());
  // The ball moves so that a bot still tracking it would have to turn. Without the move an
  // unchanged facing would prove nothing.
  s.PlaceBall({-6.0f, 0.22f, -8.0f});
  s.RunFor(0.5);
  EXPECT_EQ(FlatForward(far.root->transform()), farFacing) << "at 1 the bots no longer follow the ball";
  for (const BotParts& b : s.bots) EXPECT_EQ(b.root->transform().position(), start[b.ai]);
}

TEST_F(BotTest, KickOffTakerPassesAtOnceWhenPlayStarts) {
  // The mate gets no brain of its own in this scene: it is an avatar, which is enough for the
  // taker to choose and pass to.
  BotParts taker = s.AddBot(Side::Red, {0.9f, 0.0f, 0.0f});
  TeamPlayer& mate = s.AddAvatar(Side::Red, {6.0f, 0.0f, 6.0f});
  s.game->kickOffTeam = Side::Red;
  StartObjects();
  taker.member->isKickOffPlayer = true;
  s.game->isGameActive = true;
  s.game->countDown = 2;
  s.Step();
  EXPECT_EQ(taker.ai->kickToTransform, ObjectRef(mate.gameObject()));
  // The count goes from 2 straight to 0. The receiver chosen at 2 has to survive until play
  // starts, since the taker does not choose again before this pass.
  s.game->countDown = 0;
  const double start = PlayFrame();
  // The role is dropped in the same frame as the pass is decided, otherwise the taker would start
  // a kick-off pass again in the next frame. Both stamps carry that frame's time.
  EXPECT_FALSE(taker.member->isKickOffPlayer);
  EXPECT_DOUBLE_EQ(taker.ai->lastKickOffTime, start);
  EXPECT_DOUBLE_EQ(taker.ai->lastPassTime, start);
  // Only the decision has been made at this point. The ball leaves later, when the scheduled
  // ApplyPass runs, while the animation flag is set at once.
  EXPECT_TRUE(taker.ai->IsInvoking("ApplyPass"));
  EXPECT_TRUE(taker.animator->GetBool("Kick"));
}

TEST_F(BotTest, KickOffWithoutAMateLogsAndTheTakerSkipsThePass) {
  BotParts taker = s.AddBot(Side::Red, {0.9f, 0.0f, 0.0f});
  s.game->kickOffTeam = Side::Red;
  StartObjects();
  taker.member->isKickOffPlayer = true;
  LogCapture log;
  s.game->isGameActive = true;
  s.game->countDown = 2;
  // Three frames at count 2 give three log lines, because a failed search leaves
  // isKickOffTeamMateDecided false and the search is repeated. A mate appearing during the count
  // could thus still be found.
  s.Step(3);
  EXPECT_EQ(log.Count("No team mate to pass!!!!!!"), 3) << "tried again on every frame of count 2";
  EXPECT_FALSE(taker.ai->isKickOffTeamMateDecided);
  s.game->countDown = 0;
  PlayFrame();
  // The role is given up even though no pass was possible. A taker that kept it would stay tied to
  // a kick-off that cannot happen.
  EXPECT_FALSE(taker.member->isKickOffPlayer);
  EXPECT_FALSE(taker.ai->IsInvoking("ApplyPass"));
}

TEST_F(BotTest, OnlyTheSideKickingOffWaitsForTheKickOffPass) {
  // Side::Red kicks off. Its bots choose receivers at count 2 and the receivers wait; Side::Blue has no
  // pass coming, so its bots take up their places as soon as play starts.
  s.game->kickOffTeam = Side::Red;
  // The red taker stands 0.9 units from the centre and has one possible receiver. The two blue
  // bots each have a marker on their own half, so a place to run to exists once play starts.
  BotParts taker = s.AddBot(Side::Red, {0.9f, 0.0f, 0.0f});
  BotParts receiver = s.AddBot(Side::Red, {5.0f, 0.0f, -6.0f});
  BotParts blueA = s.AddBot(Side::Blue, {-5.0f, 0.0f, 6.0f}, "Player", "Defend");
  BotParts blueB = s.AddBot(Side::Blue, {-5.0f, 0.0f, -6.0f}, "Player", "Defend");
  for (float z : {-3.5f, 3.5f}) s.AddMarker({-12.0f, 0.0f, z}, Side::Blue);
  s.AddMarker({6.0f, 0.0f, 3.5f}, Side::Red);
  StartObjects();
  taker.member->isKickOffPlayer = true;

  s.game->isGameActive = true;
  s.game->countDown = 2;
  s.Step();
  EXPECT_EQ(taker.ai->kickToTransform, ObjectRef(*receiver.root));
  EXPECT_DOUBLE_EQ(receiver.member->waitForPass, s.Now() + 2.0);
  // Checked in the frame in which the red side decides. A side that is not kicking off must leave
  // all three values untouched, as a stray waitForPass would hold its bots back at the start.
  for (const BotParts* b : {&blueA, &blueB}) {
    EXPECT_FALSE(b->ai->kickToTransform) << b->root->name;
    EXPECT_FALSE(b->ai->isKickOffTeamMateDecided) << b->root->name;
    EXPECT_DOUBLE_EQ(b->member->waitForPass, 0.0) << b->root->name << ": nobody told it to wait";
  }

  // The receiver's stamp was set two seconds ahead, so after this run it falls due about when the
  // count reaches 0. The second of play that follows then tests the wait around the pass itself,
  // not a stamp that lies far in the past.
  s.RunFor(2.0);
  s.game->countDown = 0;
  const Vector3 receiverStart = receiver.root->transform().position();
  std::map<AIPlayer*, Vector3> blueStart;
  for (const BotParts* b : {&blueA, &blueB}) blueStart[b->ai] = b->root->transform().position();
  s.RunFor(1.0);
  EXPECT_EQ(receiver.root->transform().position(), receiverStart) << "the receiver waits for the kick-off pass";
  for (const BotParts* b : {&blueA, &blueB}) {
    EXPECT_TRUE(b->ai->targetTransform) << b->root->name;
    // More than 3 units in one second cannot be a small correction of the stance, so the bot must
    // have been running from the start of play.
    EXPECT_GT(glm::distance(b->root->transform().position(), blueStart[b->ai]), 3.0f)
        << b->root->name << " runs to its place in the first second";
  }
}

// --- Pass freeze ------------------------------------------------------------------------------

TEST_F(BotTest, AReceiverOfTheUsersPassFreezesForPointNineSeconds) {
  // The marker lies at +z and the ball at +x, at right angles as seen from the bot. Running to the
  // marker and turning to the ball are therefore easy to tell apart.
  BotParts bot = s.AddBot(Side::Blue, {0.0f, 0.0f, 0.0f});
  MovePoint& marker = s.AddMarker({0.0f, 0.0f, 20.0f});
  s.game->allPositions.clear();  // the bot keeps the target the test gives it
  s.PlaceBall({10.0f, 0.22f, 0.0f});
  StartObjects();
  bot.ai->targetTransform = ObjectRef(marker.gameObject());
  const double pass = s.Now();
  // The stamp lies 0.5 s after the pass and the freeze ends 0.9 s after it, so the bot stays
  // frozen for 0.4 s beyond its stamp.
  bot.member->waitForPass = pass + 0.5;
  const Vector3 start = bot.root->transform().position();
  const Vector3 facing = FlatForward(bot.root->transform());

  s.game->isGameActive = true;
  // Stops before the frame that would reach 0.9 s. Each frame inside the loop must keep position,
  // facing and target, and the single Step after it is the first frame outside the freeze.
  while (NextFrameTime() < pass + 0.9) {
    s.Step();
    ASSERT_EQ(bot.root->transform().position(), start) << "frozen " << s.Now() - pass << " s after the pass";
    ASSERT_EQ(FlatForward(bot.root->transform()), facing);
    ASSERT_TRUE(bot.ai->targetTransform);
  }
  s.Step();
  // After the freeze the receiver stands and looks at the ball until it comes.
  EXPECT_FALSE(bot.ai->targetTransform);
  // The ball lies along +x from the bot at the origin, so facing it means a flat forward of (1, 0,
  // 0). The target has been dropped, which is why the bot turns here instead of running to the
  // marker.
  EXPECT_NEAR(glm::dot(FlatForward(bot.root->transform()), Vector3(1, 0, 0)), 1.0f, 1e-4f);
}

// --- Shots ------------------------------------------------------------------------------------

TEST_F(BotTest, ShootsFromTwentyNineUnitsButNotFromThirty) {
  // The limit is strict: 29.99 units shoots and 30 does not. The pair on either side of the limit
  // guards the comparison, the outer pair its direction.
  const struct {
    float distance;
    bool shoots;
  } cases[] = {{29.0f, true}, {29.99f, true}, {30.0f, false}, {31.0f, false}};
  for (const auto& c : cases) {
    AiScene scene;
    // The bot's centre at the height of the net's centre, so the distance is along x only.
    BotParts bot = scene.AddBot(Side::Red, {kBlueNet.x + c.distance, kBlueNet.y, 0.0f});
    // The first step starts the objects before the ball is handed over, and the second is the
    // frame in which the holder decides.
    scene.Step();
    scene.GiveBall(bot);
    scene.Step();
    EXPECT_EQ(bot.ai->IsInvoking("ApplyKick"), c.shoots) << c.distance;
    // lastKickTime equals the current frame's time when a shot was decided in it, so this also
    // rules out a kick that was scheduled without being stamped.
    EXPECT_EQ(bot.ai->lastKickTime == scene.Now(), c.shoots) << c.distance;
  }
}

TEST_F(BotTest, TheShotWaitsUntilMoreThanTheKickTimeAndTheBallFliesAtTheNet) {
  BotParts bot = s.AddBot(Side::Red, {kBlueNet.x + 20.0f, kBlueNet.y, 0.0f});
  StartObjects();
  s.GiveBall(bot);
  // Puts the age of the last kick at exactly kickTime in the coming frame. The rule is "more
  // than", so that frame must not shoot, and the one after it, a frame older, must.
  bot.ai->lastKickTime = NextFrameTime() - bot.ai->kickTime;
  const double locked = bot.ai->lastKickTime;
  PlayFrame();
  EXPECT_EQ(bot.ai->lastKickTime, locked) << "exactly 0.6 s after the last kick: no shot";
  const double shot = PlayFrame();
  EXPECT_EQ(bot.ai->lastKickTime, shot);
  EXPECT_TRUE(bot.animator->GetBool("Kick"));
  EXPECT_EQ(bot.ai->kickToTransform, s.game->blueNetTransform);

  LogCapture log;
  // Ends half a frame before the kick time, so rounding cannot move the check to the wrong side.
  // The two frames that follow carry the clock safely past the release.
  s.RunFor(0.6 - kAiFrame / 2);
  EXPECT_TRUE(s.ball->IsHeld()) << "the ball leaves the foot only after the kick time";
  s.RunFor(kAiFrame * 2);
  EXPECT_FALSE(s.ball->IsHeld());
  EXPECT_TRUE(log.Contains("Kicking ball with force: 30")) << "a bot's shot is always full power";
  s.RunFor(0.1);
  // The blue net lies toward -x from here, so a shot at it has a negative x velocity. Passing -10
  // excludes a ball that merely rolled off the foot.
  EXPECT_LT(s.ball->rigidbodyComponent->velocity().x, -10.0f) << "toward the blue net";
}

// --- Tackles ----------------------------------------------------------------------------------

TEST_F(BotTest, ChaserTacklesStandingBelowOnePointFiveAndSlidesBelowFourOutsideTheLocks) {
  // Below 1.5 units the standing tackle is chosen, from there to below 4 the slide. At 1.4 with a
  // slide 2.4 s ago both locks hold (2.5 s and 8 s), while at 5 s the standing one has run out. At
  // 3.9 the slide is refused at 7.9 s and allowed at 8.0. At 1.5 the distance is too long for a
  // standing tackle and the slide is still locked.
  const struct {
    float distance;
    double slideAgo;  // seconds since the last slide (and the tackle it stamped); <0 = never
    bool slides;
    bool tackles;
  } cases[] = {
      {3.9f, -1.0, true, false}, {4.0f, -1.0, false, false}, {1.4f, -1.0, false, true}, {1.4f, 5.0, false, true},
      {1.4f, 2.4, false, false}, {3.9f, 7.9, false, false},  {3.9f, 8.0, true, false},  {1.5f, 5.0, false, false},
  };
  for (const auto& c : cases) {
    AiScene scene;
    BotParts bot = scene.AddBot(Side::Red, {0.0f, 0.22f, 0.0f}, "Player", "Goalie");
    Catcher& holder = scene.AddHolder(Side::Blue, {c.distance, 0.22f, 0.0f});
    scene.game->isGameActive = false;
    scene.Step();
    scene.GiveBall(holder);
    scene.RunFor(1.6);  // past the ball's own tackle guard after a catch
    // Ages are counted back from the frame that will decide. Counted from Now(), the 7.9 s case
    // would already be 7.9 s plus a frame, and the 8.0 s case would no longer sit on the limit.
    const double next = scene.Now() + kAiFrame;
    // A negative age leaves the bot's stamps as they are after start-up, which stands for a bot
    // that has not tackled yet. Otherwise both stamps get the same age, as a real slide would
    // leave them.
    if (c.slideAgo >= 0.0) {
      bot.ai->lastSlideTime = next - c.slideAgo;
      bot.ai->lastTackleTime = next - c.slideAgo;
    }
    scene.SettleHeldBall();
    const double slideBefore = bot.ai->lastSlideTime;
    // The catcher keeps its own tackle time, separate from the bot's. A standing tackle must move
    // it, while a slide leaves it alone in this frame, since its contact is still scheduled.
    const double tackleBefore = bot.catcher->lastTackleTime;
    scene.game->isGameActive = true;
    scene.Step();
    const std::string label = std::to_string(c.distance) + " / " + std::to_string(c.slideAgo);
    EXPECT_EQ(bot.ai->lastSlideTime != slideBefore, c.slides) << label;
    EXPECT_EQ(bot.animator->GetBool("SlideTackle"), c.slides) << label;
    EXPECT_EQ(bot.animator->GetBool("Tackle"), c.tackles) << label;
    EXPECT_EQ(bot.catcher->lastTackleTime != tackleBefore, c.tackles) << label << ": the catcher's tackle";
    if (c.slides) {
      // Sharing the stamp keeps the bot from adding a standing tackle right after a slide: the 2.5
      // s lock starts with the slide as well.
      EXPECT_EQ(bot.ai->lastTackleTime, scene.Now()) << "a slide also stamps the standing tackle";
      EXPECT_TRUE(bot.ai->IsInvoking("DoSlideTackle"));
    }
  }
}

TEST_F(BotTest, ASlideKnocksTheBallAwayAfterPointFourSecondsAndLocksTheNextForEight) {
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.22f, 0.0f}, "Player", "Goalie");
  // At 3.9 units the holder is just inside the slide's reach of 4 and well outside that of the
  // standing tackle, so the first frame of play must choose a slide.
  Catcher& holder = s.AddHolder(Side::Blue, {3.9f, 0.22f, 0.0f});
  StartObjects();
  s.GiveBall(holder);
  s.RunFor(1.6);
  const double slide = PlayFrame();
  ASSERT_EQ(bot.ai->lastSlideTime, slide);
  // Stops one and a half frames before the contact and then runs two frames, ending half a frame
  // after it. Together the two checks pin the contact to the 0.4 s mark.
  s.RunFor(0.4 - kAiFrame * 1.5);
  EXPECT_TRUE(s.ball->IsHeld()) << "the contact comes 0.4 s after the decision";
  s.RunFor(kAiFrame * 2);
  EXPECT_FALSE(s.ball->IsHeld()) << "knocked away, not taken";
  EXPECT_FALSE(bot.catcher->catchedBall);
  // The slider started at x 0 and the holder at 3.9, so away from the slider is +x.
  EXPECT_GT(s.ball->rigidbodyComponent->velocity().x, 1.0f) << "away from the slider";

  // Within 8 s a second slide is refused, and a standing tackle within 2.5 s.
  s.RunFor(1.0);
  // Called directly, about 1.4 s after the slide, so the locks inside the two methods are tested
  // and not the choice of when to call them. The unchanged stamps show that both calls were
  // refused.
  bot.ai->SlideTackle();
  bot.ai->Tackle();
  EXPECT_EQ(bot.ai->lastSlideTime, slide);
  EXPECT_EQ(bot.ai->lastTackleTime, slide);
}

TEST_F(BotTest, AChaserNeverSlidesTheBallTowardItsOwnNet) {
  // Side::Red defends the net at +24. A chaser behind a holder that runs at that net would knock
  // the ball in; from in front of the holder, or far from the net, it slides.
  const struct {
    const char* name;
    float bot, holder;  // x on the centre line
    bool slides;
  } cases[] = {
      {"behind the holder near the own net", 14.0f, 17.0f, false},
      {"between the holder and the own net", 20.0f, 17.0f, true},
      {"behind the holder far from the own net", -6.0f, -3.0f, true},
  };
  // The gap is 3 units in all three cases, well within the slide's reach, so distance cannot
  // explain a refusal. From 14 to 17 the knock goes +x toward the net at 24, from 20 to 17 it goes
  // -x. From -6 to -3 it goes +x again, but with 27 units left to the net.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AiScene scene;
    BotParts bot = scene.AddBot(Side::Red, {c.bot, 0.22f, 0.0f}, "Player", "Goalie");
    Catcher& holder = scene.AddHolder(Side::Blue, {c.holder, 0.22f, 0.0f});
    scene.game->isGameActive = false;
    scene.Step();
    scene.GiveBall(holder);
    scene.RunFor(1.6);
    scene.SettleHeldBall();
    const double slideBefore = bot.ai->lastSlideTime;
    scene.game->isGameActive = true;
    scene.Step();
    EXPECT_EQ(bot.ai->lastSlideTime != slideBefore, c.slides);
  }
}

TEST_F(BotTest, AChaserSlidesOnlyAtABallItStillReachesAtTheContact) {
  // Side::Red defends the net at +24. A holder runs along the centre line at `speed` (+x: at the
  // chaser and on toward its net) and is 3 units off when the chaser decides. The contact
  // comes 0.4 s later: a runner at sprint speed is past the chaser by then, or out of reach.
  const struct {
    // During the 0.4 s before the contact a holder at speed 3 covers 1.2 units, from x 11 to 12.2,
    // and stays within reach of the chaser at 14. At 14 it covers 5.6 and is at 16.6, past the
    // chaser; at -14 it is at 5.4, which is 8.6 units away.
    const char* name;
    float speed;
    bool slides;
  } cases[] = {
      {"a standing holder", 0.0f, true},
      {"a holder walking at it", 3.0f, true},
      {"a holder sprinting past it", 14.0f, false},
      {"a holder sprinting away", -14.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AiScene scene;
    constexpr float kChaserX = 14.0f;
    BotParts bot = scene.AddBot(Side::Red, {kChaserX, 0.22f, 0.0f}, "Player", "Goalie");
    // Works the start back from the decision. At speed 14 the holder starts at 14 - 3 - 3.5 = 7.5
    // and reaches x 11 after 0.25 s; at -14 it starts at 14.5 and runs back to the same 11.
    const float startX = kChaserX - 3.0f - c.speed * 0.25f;  // 3 units off after 0.25 s of running
    Catcher& holder = scene.AddHolder(Side::Blue, {startX, 0.22f, 0.0f});
    scene.game->isGameActive = false;
    scene.Step();
    scene.GiveBall(holder);
    scene.RunFor(1.6);  // past the ball's own tackle guard after a catch
    // The chaser watches the run without deciding until the holder is 3 units off.
    bot.ai->lastTimeToFollow = scene.Now() + 100.0;
    scene.game->isGameActive = true;
    const double slideBefore = bot.ai->lastSlideTime;
    const double decide = scene.Now() + 0.25;
    // A negative start value makes the distance check below fail if the loop somehow passes
    // without a deciding frame.
    float offAtDecision = -1.0f;
    // Goes on for half a second after the decision, so a slide that came a little late would still
    // be noticed in the cases that forbid it.
    while (scene.Now() < decide + 0.5) {
      // True in a single frame, the last one that begins before the decision time. Releasing the
      // chaser there lets it judge a holder that has already been running, so its speed can be
      // known.
      const bool decidesNow = scene.Now() < decide && scene.Now() + kAiFrame >= decide;
      holder.transform().Translate(Vector3(c.speed * static_cast<float>(kAiFrame), 0.0f, 0.0f));
      scene.SettleHeldBall();
      if (decidesNow) {
        bot.ai->lastTimeToFollow = 0.0;
        offAtDecision = glm::distance(bot.root->transform().position(), holder.transform().position());
      }
      // The holder is moved before the step, so the bot decides on this frame's position and not
      // on the previous one.
      scene.Step();
    }
    ASSERT_NEAR(offAtDecision, 3.0f, 0.25f) << "the holder is well within the slide's reach when the chaser decides";
    EXPECT_EQ(bot.ai->lastSlideTime != slideBefore, c.slides);
  }
}

TEST_F(BotTest, AChaserBesideAFreeBallItCannotCatchKnocksItLooseAfterTwoSeconds) {
  // A ball resting out of catching reach, on a roof above the chaser's head like a net's.
  GameObject& roof = s.tw.world.CreateObject("Roof");
  // The top of the roof is at y 3.5 and the ball is put just above it. The kinematic body keeps
  // the roof in place under the ball's weight.
  roof.transform().SetPosition({3.0f, 3.4f, 0.0f});
  roof.AddComponent<BoxCollider>().size = {2.0f, 0.2f, 2.0f};
  roof.AddComponent<Rigidbody>().SetKinematic(true);
  BotParts bot = s.AddBot(Side::Blue, {0.0f, 0.22f, 0.0f}, "Player", "Goalie");
  s.PlaceBall({3.0f, 3.8f, 0.0f});
  StartObjects();
  // The stamp as it is after start-up. Comparing with it, and not with 0, keeps the test
  // independent of the initial value.
  const double never = bot.ai->lastSlideTime;
  s.game->isGameActive = true;
  // The checks at 1.5 s and 2.5 s enclose the two-second wait. Without such a wait the bot would
  // slide at once at each free ball it comes close to.
  s.RunFor(1.5);
  EXPECT_EQ(bot.ai->lastSlideTime, never) << "not at once";
  s.RunFor(1.0);
  EXPECT_NE(bot.ai->lastSlideTime, never) << "after two seconds beside it";
  EXPECT_FALSE(bot.catcher->catchedBall) << "out of catching reach all along";
}

// --- Passing ----------------------------------------------------------------------------------

TEST_F(BotTest, PassPowerFollowsTheReceiversDistance) {
  // Nearer receivers get weaker passes: 7.5 at 5 units and 9 at 7 units. At 12 units the pass
  // already has the 30 of a shot.
  const struct {
    float distance;
    const char* force;
  } cases[] = {{5.0f, "7.5"}, {7.0f, "9"}, {12.0f, "30"}};
  for (const auto& c : cases) {
    AiScene scene;
    BotParts bot = scene.AddBot(Side::Red, {0.0f, 0.22f, 0.0f});
    TeamPlayer& mate = scene.AddAvatar(Side::Red, {0.0f, 0.22f, c.distance});
    // Play stays off for the whole case and Pass is called by hand, so no decision of the bot can
    // change the receiver or add a kick. The scheduled release still runs.
    scene.game->isGameActive = false;
    scene.Step();
    scene.GiveBall(bot);
    bot.ai->kickToTransform = ObjectRef(mate.gameObject());
    LogCapture log;
    bot.ai->Pass();
    // The ball is still held half a frame before 0.6 s and gone half a frame after it, so a pass
    // has the same delay as a shot.
    scene.RunFor(0.6 - kAiFrame / 2);
    EXPECT_TRUE(scene.ball->IsHeld()) << c.distance;
    scene.RunFor(kAiFrame);
    EXPECT_TRUE(log.Contains(std::string("Kicking ball with force: ") + c.force)) << c.distance;
  }
}

TEST_F(BotTest, APassLeavesForItsReceiverEvenWhenAShotIsDecidedAsItGoes) {
  // 24 units from the net it attacks, the holder may shoot as soon as its pass decision is more
  // than kickTime old: in the frame the pass leaves. The pass still goes to the mate, as a pass.
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.22f, 0.0f});
  TeamPlayer& mate = s.AddAvatar(Side::Red, {0.0f, 0.22f, 7.0f});
  StartObjects();
  s.GiveBall(bot);
  // Set by hand and followed directly by Pass, with play on, so the shot logic gets its chance to
  // overwrite the receiver while the pass is still pending.
  bot.ai->kickToTransform = ObjectRef(mate.gameObject());
  LogCapture log;
  s.game->isGameActive = true;
  bot.ai->Pass();
  // Two frames beyond the release include the frame in which the shot lock expires, where both
  // kicks could meet.
  s.RunFor(0.6 + 2 * kAiFrame);
  ASSERT_FALSE(s.ball->IsHeld());
  EXPECT_TRUE(log.Contains("Kicking ball with force: 9")) << "the pass's power for 7 units";
  EXPECT_FALSE(log.Contains("Kicking ball with force: 30")) << "no full-power kick";
  // The height is dropped because a kick may lift the ball. A dot product above 0.95 allows about
  // 18 degrees off the line to the mate, while the net lies at a right angle to it.
  const Vector3 v = math::Flat(s.ball->rigidbodyComponent->velocity());
  EXPECT_GT(glm::dot(glm::normalize(v), Vector3(0.0f, 0.0f, 1.0f)), 0.95f) << "toward the mate, not the net";
}

TEST_F(BotTest, PassesOnlyToAMateFartherThanTenUnitsAndNearerTheNet) {
  // Side::Red attacks the blue net at -x.
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  // The first mate is exactly 10 units away and the second about 10.6, since 8 squared plus 7
  // squared is 113. The second is also nearer the net at -24 than the bot is: about 17.5 units
  // against 24.
  TeamPlayer& tenAway = s.AddAvatar(Side::Red, {-10.0f, 0.0f, 0.0f});
  TeamPlayer& beyond = s.AddAvatar(Side::Red, {-8.0f, 0.0f, 7.0f});
  s.AddAvatar(Side::Blue, {-20.0f, 0.0f, 0.0f});  // the other side is never a receiver
  StartObjects();
  EXPECT_EQ(bot.ai->GetTeamMateCloserToNet(Side::Red), &beyond.transform());
  s.tw.world.Destroy(&beyond.gameObject());
  // The step lets the destruction take effect before the next query.
  s.Step();
  EXPECT_EQ(bot.ai->GetTeamMateCloserToNet(Side::Red), nullptr) << "the mate at exactly 10 units is never chosen";
  (void)tenAway;
  // A bot nearer the net than every eligible mate keeps the ball.
  TeamPlayer& behind = s.AddAvatar(Side::Red, {15.0f, 0.0f, 0.0f});
  // This mate is 15 units away, far enough, but 39 from the net against the bot's 24. Distance
  // alone must not make a receiver.
  s.Step();
  EXPECT_EQ(bot.ai->GetTeamMateCloserToNet(Side::Red), nullptr);
  (void)behind;
}

TEST_F(BotTest, LooksForAPassThreeSecondsAfterGettingTheBallAndSixAfterTheLastPass) {
  // Both waits must be over, and both limits are inclusive. The first pair varies the time since
  // the ball was won while the last pass is long past, the second pair does the reverse.
  const struct {
    double gotAgo, passAgo;
    bool passes;
  } cases[] = {{2.9, 10.0, false}, {3.0, 10.0, true}, {5.0, 5.9, false}, {5.0, 6.0, true}};
  for (const auto& c : cases) {
    AiScene scene;
    BotParts bot = scene.AddBot(Side::Red, {0.0f, 0.22f, 0.0f});
    // 12 units ahead toward the attacked net, so the mate meets the distance rule and the net
    // rule, and the two times alone decide.
    TeamPlayer& mate = scene.AddAvatar(Side::Red, {-12.0f, 0.22f, 0.0f});
    scene.game->isGameActive = false;
    scene.RunFor(7.0);
    scene.GiveBall(bot);
    // Comes before the stamps below are written, so that nothing it records about the new
    // possession can replace the ages under test.
    bot.ai->UpdateBallState();
    const double now = scene.Now();
    bot.ai->lastGotBall = now - c.gotAgo;
    bot.ai->lastPassTime = now - c.passAgo;
    bot.ai->LookForPassOpportunity();
    EXPECT_EQ(bot.ai->lastPassTime == now, c.passes) << c.gotAgo << " / " << c.passAgo;
    // The receiver's stamp is the present time here, not two seconds ahead as at the kick-off, so
    // its freeze is shorter.
    EXPECT_EQ(mate.waitForPass == now, c.passes) << "the receiver freezes";
    if (c.passes) {
      EXPECT_EQ(bot.ai->kickToTransform, ObjectRef(mate.gameObject()));
    }
  }
}

TEST_F(BotTest, BlueKeeperThrowsToTheUserAboutHalfTheTimeRedNever) {
  // The user is on the blue side in both rounds. For the red keeper the user is thus an opponent,
  // which a throw must not reach.
  for (Side side : {Side::Blue, Side::Red}) {
    AiScene scene(11);
    BotParts keeper = scene.AddBot(side, {20.0f, 0.0f, 0.0f}, "Keeper", "Keeper");
    // About 6.7 units from the keeper, against 20 for the user, so this mate is the nearest one in
    // both rounds.
    TeamPlayer& mate = scene.AddAvatar(side, {14.0f, 0.0f, 3.0f});
    TeamPlayer& user = scene.AddAvatar(Side::Blue, {0.0f, 0.0f, 0.0f});
    keeper.ai->mainPlayerEntity = ObjectRef(user.gameObject());
    scene.game->isGameActive = false;
    scene.Step();
    int toUser = 0;
    int toMate = 0;
    // An even choice gives 200 throws to the user out of 400, with a standard deviation of 10. The
    // bounds of 160 and 240 are four deviations away, so a fair draw stays inside them and a
    // clearly biased one does not.
    constexpr int kTries = 400;
    for (int i = 0; i < kTries; ++i) {
      keeper.ai->SelectTeamMateToPass();
      if (keeper.ai->kickToTarget == ObjectRef(user.gameObject())) ++toUser;
      if (keeper.ai->kickToTarget == ObjectRef(mate.gameObject())) ++toMate;
      // The wait is given before or regardless of the draw: a mate that is passed over in favour
      // of the user still stands for it.
      ASSERT_DOUBLE_EQ(mate.waitForPass, scene.Now() + 2.0) << "the nearest mate waits, whoever is chosen";
    }
    // Together the two counters must cover all tries, which rules out a throw with no receiver or
    // with the keeper itself as one.
    EXPECT_EQ(toUser + toMate, kTries) << side;
    if (side == Side::Blue) {
      EXPECT_GT(toUser, kTries * 0.4);
      EXPECT_LT(toUser, kTries * 0.6);
    } else {
      EXPECT_EQ(toUser, 0);
    }
  }
}

TEST_F(BotTest, KeeperThrowsTheCaughtBallOutAfterOnePointFiveSeconds) {
  BotParts keeper = s.AddBot(Side::Red, {20.0f, 0.22f, 0.0f}, "Keeper", "Keeper");
  TeamPlayer& mate = s.AddAvatar(Side::Red, {8.0f, 0.22f, 4.0f});
  StartObjects();
  s.RunFor(2.0);
  // The ball is put into the keeper's hands and OnCatch is called directly, so the catch does not
  // depend on a dive or on the ball's flight.
  s.PlaceBall(keeper.catcher->transform().position());
  keeper.catcher->OnCatch(*s.ball);
  ASSERT_TRUE(s.ball->IsHeld());
  EXPECT_EQ(keeper.ai->action, "Pass") << "a \"Keeper\" catch turns to the throw-out";
  const double caught = s.Now();
  LogCapture log;
  s.game->isGameActive = true;
  while (keeper.ai->action == "Pass" && s.Now() < caught + 3.0) s.Step();
  // The loop above ends when the action leaves "Pass", or after 3 s if it does not, so a keeper
  // that holds on fails this check instead of hanging the test.
  EXPECT_NEAR(s.Now() - caught, 1.5, kAiFrame * 1.5) << "the first scheduled run kicks";
  EXPECT_EQ(keeper.ai->kickToTransform, ObjectRef(mate.gameObject()));
  // Longer than the 0.6 s between the decision and the release, so the ball must be out of the
  // hands.
  s.RunFor(0.7);
  EXPECT_FALSE(s.ball->IsHeld());
  EXPECT_TRUE(log.Contains("Kicking ball with force: 30")) << "thrown with the shot's power";
}

// --- Sidestep ---------------------------------------------------------------------------------

TEST_F(BotTest, SidestepsWhenAnOpponentIsWithinSixUnitsOncePerThreeSeconds) {
  // Captures the word and the number of the log line separately, so that they can be checked
  // against each other and against the animator.
  const std::regex line(R"(Dribble direction: (left|right|up|down) - Action Direction: (-?\d))");
  // The limit is inclusive: 6.0 units triggers a sidestep and 6.1 does not.
  for (float distance : {6.1f, 6.0f, 5.9f}) {
    AiScene scene;
    BotParts bot = scene.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
    scene.AddAvatar(Side::Blue, {0.0f, 0.0f, distance});
    // One unit away and thus nearer than the opponent. If sides were ignored, the 6.1 case would
    // sidestep and fail.
    scene.AddAvatar(Side::Red, {0.0f, 0.0f, -1.0f});  // a mate close by does not count
    scene.game->isGameActive = false;
    scene.RunFor(4.0);
    scene.GiveBall(bot);
    bot.ai->UpdateBallState();
    // A value the reset cannot produce, so the 0 expected below proves that the sidestep restarted
    // the curve.
    bot.ai->strafeCurveTime = 2.0f;
    LogCapture log;
    bot.ai->DecideForDribble();
    const bool expected = distance <= 6.0f;
    EXPECT_EQ(bot.ai->lastDribbleTime == scene.Now(), expected) << distance;
    if (!expected) continue;
    ASSERT_EQ(log.Lines().size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log.Lines()[0].text, m, line)) << log.Lines()[0].text;
    // Opposite directions have opposite signs, with 1 for the sideways pair and 2 for the forward
    // pair. The animator reads the same number as the log shows.
    const std::map<std::string, int> numbers{{"left", -1}, {"right", 1}, {"up", 2}, {"down", -2}};
    EXPECT_EQ(std::stoi(m[2]), numbers.at(m[1]));
    EXPECT_EQ(bot.animator->GetInteger("ActionDirection"), numbers.at(m[1]));
    EXPECT_TRUE(bot.animator->GetBool("Dribble"));
    EXPECT_EQ(bot.ai->strafeCurveTime, 0.0f) << "the curve strafe restarts";
    EXPECT_NEAR(glm::length(bot.ai->strafeDirection), 1.0f, 1e-5f);

    // At 2.9 s the call changes nothing, and the 0.1 s that follows completes the 3 s lock. The
    // opponent has stayed in range, so time alone makes the difference.
    scene.RunFor(2.9);
    bot.ai->DecideForDribble();
    EXPECT_LT(bot.ai->lastDribbleTime, scene.Now()) << "locked for 3 s";
    scene.RunFor(0.1);
    bot.ai->DecideForDribble();
    EXPECT_EQ(bot.ai->lastDribbleTime, scene.Now());
  }
}

TEST_F(BotTest, SidestepsAreDrawnEvenlyAndMoveTheBotAlongTheBodyAxes) {
  std::map<std::string, int> counts;
  for (int i = 0; i < 80; ++i) {
    AiScene scene(100 + i);
    BotParts bot = scene.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
    // A turned bot tells body axes from world axes: unrotated, the two would agree and a missing
    // rotation would go unnoticed.
    bot.root->transform().SetRotation(math::YawRotation(90.0f));  // facing +x, right is -z
    scene.AddAvatar(Side::Blue, {3.0f, 0.0f, 0.0f});
    scene.game->isGameActive = false;
    scene.RunFor(4.0);
    scene.GiveBall(bot);
    bot.ai->UpdateBallState();
    LogCapture log;
    bot.ai->DecideForDribble();
    // Cuts off the fixed prefix. The rest still holds the number as well, which is why the word is
    // cut at the first space for counting and compared with starts_with below.
    const std::string word = log.Lines().at(0).text.substr(std::string("Dribble direction: ").size());
    counts[word.substr(0, word.find(' '))]++;
    // With the bot facing +x, left is +z, right is -z, up is the way it faces and down the
    // opposite.
    const Vector3 expected = word.starts_with("left")    ? Vector3(0, 0, 1)
                             : word.starts_with("right") ? Vector3(0, 0, -1)
                             : word.starts_with("up")    ? Vector3(1, 0, 0)
                                                         : Vector3(-1, 0, 0);
    EXPECT_NEAR(glm::distance(bot.ai->strafeDirection, expected), 0.0f, 1e-5f) << word;
    // The curve strafe pushes along the sidestep in world axes.
    bot.ai->strafeCurveTime = 0.2f;
    const Vector3 before = bot.root->transform().position();
    // One call moves the bot by curve value times strafeForce times the frame length. The curve is
    // read at 0.2, a time the test sets itself so that the expected length can be computed from
    // the same curve.
    bot.ai->UpdateCurveBasedStrafe();
    const Vector3 moved = bot.root->transform().position() - before;
    EXPECT_NEAR(glm::dot(glm::normalize(moved), expected), 1.0f, 1e-4f) << word;
    EXPECT_NEAR(glm::length(moved), EvaluateCurve(bot.ai->strafeCurve, 0.2f) * bot.ai->strafeForce * kAiFrame, 1e-4f);
  }
  EXPECT_EQ(counts.size(), 4u);
  // Eighty draws over four words give 20 each on average, with a deviation of about 3.9. A count
  // of 8 is some three deviations below, so more than that is expected of an even draw.
  for (auto& [word, n] : counts) EXPECT_GT(n, 8) << word;
}

TEST_F(BotTest, DecayingStrafeReadsTheDirectionInTheBodyFrameAndFades) {
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  bot.root->transform().SetRotation(math::YawRotation(90.0f));  // forward +x, right -z
  StartObjects();
  // The step does not depend on the length of the strafe vector: the lunge of length 2 and the
  // dive of length 1 move the bot equally far. The length matters only for the fade.
  const float step = bot.ai->strafeSpeed * static_cast<float>(kAiFrame);
  // Each call shrinks the vector by this factor, so a strafe dies away over many frames until it
  // drops under the cut-off.
  const float fade = 1.0f - static_cast<float>(kAiFrame) * bot.ai->inertiaDecay;
  const struct {
    Vector3 strafe;
    Vector3 moved;
  } cases[] = {
      {{0.0f, 0.0f, 2.0f}, {step, 0.0f, 0.0f}},   // the slide's forward lunge
      {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -step}},  // a dive to the body's right
      {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},   // "Up": no ground movement
      {{0.04f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},  // too short: nothing at all
  };
  for (const auto& c : cases) {
    bot.ai->strafeDirection = c.strafe;
    const Vector3 before = bot.root->transform().position();
    bot.ai->UpdateStrafe();
    EXPECT_NEAR(glm::distance(bot.root->transform().position() - before, c.moved), 0.0f, 1e-5f);
    // Above a length of 0.05 the vector fades, even for "Up", where nothing moves on the ground.
    // At 0.04 it is neither applied nor faded, so the small remainder stays as it is.
    const Vector3 expected = glm::length(c.strafe) > 0.05f ? c.strafe * fade : c.strafe;
    EXPECT_NEAR(glm::distance(bot.ai->strafeDirection, expected), 0.0f, 1e-6f);
  }
}

// --- Positioning ------------------------------------------------------------------------------

TEST_F(BotTest, OnlyTheFifteenMarkersNearestTheBallAreConsidered) {
  // A free ball: the reference net is the bot's own, for a Side::Blue bot the one at -x. Markers
  // on a line from the ball toward that net; the nearer the net, the farther from the ball.
  s.PlaceBall({10.0f, 0.22f, 0.0f});
  std::vector<MovePoint*> markers;
  // Marker i lies at x 9 - i, which is i + 1 units from the ball along the ground. The fifteenth
  // nearest is index 14 at x -5, and index 19 at x -10 would win if all twenty were considered.
  for (int i = 0; i < 20; ++i) markers.push_back(&s.AddMarker({9.0f - i, 0.0f, 0.0f}));
  BotParts bot = s.AddBot(Side::Blue, {0.0f, 0.0f, 12.0f});
  StartObjects();
  // Play is off, so time passes without the bot choosing a marker. The test then makes the one
  // choice itself.
  s.RunFor(4.5);  // out of the kick-off phase
  bot.ai->ApplyPositioning();
  EXPECT_EQ(bot.ai->targetTransform, ObjectRef(markers[14]->gameObject()));
  EXPECT_EQ(markers[14]->lastTakenTime, s.Now());
  // Considering a marker must not mark it as taken; the stamp belongs to the chosen one alone.
  for (int i = 15; i < 20; ++i) EXPECT_EQ(markers[i]->lastTakenTime, 0.0) << i;
}

TEST_F(BotTest, BotsChoosingInOneFrameNeverShareAMarker) {
  s.PlaceBall({0.0f, 0.22f, 0.0f});
  for (float x : {-18.0f, -9.0f, 0.0f, 9.0f, 18.0f})
    for (float z : {-8.0f, 8.0f}) s.AddMarker({x, 0.0f, z}, x < 0 ? Side::Blue : Side::Red);
  // Six bots alternate between the sides, from x -15 to 15, and share ten markers. There are
  // enough markers for all, so a shared one would be a fault of the choice and not a shortage.
  for (int i = 0; i < 6; ++i) s.AddBot(i % 2 ? Side::Red : Side::Blue, {-15.0f + 6.0f * i, 0.0f, 14.0f});
  StartObjects();
  s.RunFor(4.5);
  PlayFrame();
  std::set<GameObject*> taken;
  for (const BotParts& b : s.bots) {
    ASSERT_TRUE(b.ai->targetTransform);
    // The insertion reports false when the marker is already in the set. The bots choose one after
    // another within the frame, so a later bot has to see the stamp that an earlier one has just
    // set.
    EXPECT_TRUE(taken.insert(b.ai->targetTransform.get()).second) << "marker chosen twice";
    EXPECT_DOUBLE_EQ(b.ai->positioningTime, s.Now());
  }
}

TEST_F(BotTest, WhenEveryMarkerIsTakenTheyAreAllCandidatesAgain) {
  s.PlaceBall({0.0f, 0.22f, 0.0f});
  MovePoint& a = s.AddMarker({-5.0f, 0.0f, 5.0f});
  MovePoint& b = s.AddMarker({5.0f, 0.0f, 5.0f});
  // Three bots for two markers: after two choices nothing is free, and the third must still get a
  // target instead of standing without one.
  for (int i = 0; i < 3; ++i) s.AddBot(Side::Red, {-10.0f + 10.0f * i, 0.0f, 14.0f});
  StartObjects();
  s.RunFor(4.5);
  PlayFrame();
  std::set<GameObject*> taken;
  for (const BotParts& bot : s.bots) {
    ASSERT_TRUE(bot.ai->targetTransform);
    taken.insert(bot.ai->targetTransform.get());
  }
  // Equality with both markers shows that the first two choices differed, and the assertion above
  // that the third bot has a target too. One marker is therefore shared.
  EXPECT_EQ(taken, (std::set<GameObject*>{&a.gameObject(), &b.gameObject()}));
}

// The same situation with the sides swapped and the pitch mirrored gives the mirrored choice:
// a bot with the ball heads for the marker near the ball that is nearest the net it attacks;
// a bot without it, while the other side holds the ball, for the one nearest its own net.
TEST(BotMirror, MarkerChoiceMirrorsWithTheSides) {
  for (bool withBall : {true, false}) {
    Vector3 chosen[2];
    const Side sides[] = {Side::Red, Side::Blue};
    // The second round swaps the sides and reflects the x positions. The z positions stay, so the
    // expected answer differs in the sign of x alone.
    for (int k = 0; k < 2; ++k) {
      const Side side = sides[k];
      const float mirror = k == 0 ? 1.0f : -1.0f;
      AiScene scene;
      // The columns lie symmetrically about x 0, so the mirror image of each marker is also a
      // marker and an exact comparison is possible.
      for (float x : {-18.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 18.0f})
        for (float z : {-10.0f, -3.5f, 3.5f, 10.0f}) scene.AddMarker({x, 0.0f, z});
      BotParts bot = scene.AddBot(side, {mirror * 4.0f, 0.22f, 2.0f});
      Catcher& opponent = scene.AddHolder(side == Side::Red ? Side::Blue : Side::Red, {mirror * 4.0f, 0.22f, -9.0f});
      scene.game->isGameActive = false;
      scene.Step();
      if (withBall)
        scene.GiveBall(bot);
      else
        scene.GiveBall(opponent);
      // Play is off and no frame updates the bot, so it has to learn who holds the ball before it
      // is asked for a position.
      bot.ai->UpdateBallState();
      MovePoint* p = bot.ai->GetPositionByBall();
      ASSERT_NE(p, nullptr);
      chosen[k] = p->transform().position();
    }
    EXPECT_EQ(chosen[1], Vector3(-chosen[0].x, chosen[0].y, chosen[0].z))
        << (withBall ? "with" : "without") << " the ball";
    // Side::Red attacks toward -x: with the ball it heads that way, without it it falls back.
    if (withBall) {
      EXPECT_LT(chosen[0].x, 4.0f);
    } else {
      EXPECT_GT(chosen[0].x, 4.0f);
    }
  }
}

TEST_F(BotTest, KickOffPhasePicksAMarkerOfTheOtherLabelOffsetByTheSeed) {
  // Four markers of each label, all free, so neither label is excluded by being taken.
  for (int i = 0; i < 4; ++i) s.AddMarker({-10.0f + 4.0f * i, 0.0f, 5.0f}, Side::Red);
  for (int i = 0; i < 4; ++i) s.AddMarker({-10.0f + 4.0f * i, 0.0f, -5.0f}, Side::Blue);
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 12.0f});
  StartObjects();
  s.RunFor(5.0);
  // The clock is at about 5 s, beyond the kick-off phase, so this stamp is what puts the bot back
  // into it. Without the stamp the ordinary choice around the ball would be made.
  bot.ai->lastKickOffTime = s.Now() - 1.0;
  // The choice has a varying offset, so one call could hit the right label by chance. Twenty calls
  // make such luck unlikely.
  for (int i = 0; i < 20; ++i) {
    MovePoint* p = bot.ai->GetPositionByBall();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->team, Side::Blue) << "right after the kick-off a bot runs to the other label's markers";
  }
}

TEST_F(BotTest, OtherSideWinningTheBallRepositionsAFieldBotAtOnce) {
  s.PlaceBall({0.0f, 0.22f, 0.0f});
  MovePoint& marker = s.AddMarker({10.0f, 0.0f, 5.0f});
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 12.0f});
  BotParts keeper = s.AddBot(Side::Red, {20.0f, 0.0f, 0.0f}, "Keeper", "Keeper");
  Catcher& opponent = s.AddHolder(Side::Blue, {-3.0f, 0.22f, 0.0f});
  StartObjects();
  s.RunFor(4.5);
  s.PlaceBall(opponent.transform().position());
  // No step follows before the checks and play is off, so the new target can come only from the
  // bot's handler for the catch event.
  s.ball->DoCatchBy(opponent, *opponent.ownerPlayer);
  EXPECT_EQ(bot.ai->targetTransform, ObjectRef(marker.gameObject()));
  EXPECT_EQ(marker.lastTakenTime, s.Now());
  // The keeper hears the same catch but keeps its place at the net; a marker would draw it out of
  // the goal.
  EXPECT_FALSE(keeper.ai->targetTransform) << "only field players react";
}

// --- Movement ---------------------------------------------------------------------------------

TEST_F(BotTest, AMoverCentredOnTheBotMovesAlikeWhicheverWayTheBotFaces) {
  // A bot whose mover is centred on its origin turns after its move instead of before it; that
  // is the same bot only while no facing changes where such a move ends, to the bit.
  GameObject& wall = s.tw.world.CreateObject("Wall");
  wall.transform().SetPosition({3.0f, 1.0f, 0.0f});
  wall.AddComponent<BoxCollider>().size = {1.0f, 2.0f, 6.0f};
  GameObject& runner = s.tw.world.CreateObject("Runner");
  auto& mover = runner.AddComponent<CharacterMover>();
  mover.radius = 0.35f;
  mover.height = 2.0f;
  s.Step();

  const Quaternion upright(1.0f, 0.0f, 0.0f, 0.0f);
  // The last rotation also tilts the body. It covers a case that turns about the vertical axis
  // would miss.
  const Quaternion facings[] = {math::YawRotation(37.0f), math::YawRotation(-90.0f), math::YawRotation(180.0f),
                                glm::normalize(Quaternion(0.9f, 0.2f, 0.3f, -0.1f))};
  const struct {
    const char* name;
    Vector3 start, displacement;
    bool blocked;
  } moves[] = {
      {"on the open pitch", {0.0f, 1.0f, 0.0f}, {0.2f, 0.0f, 0.05f}, false},
      {"into the wall, sliding along it", {2.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.3f}, true},
      {"into the wall the other way along it", {1.9f, 1.0f, 1.0f}, {0.7f, 0.0f, -0.2f}, true},
  };
  // Sets the centre, the position and the rotation before each move, so the result does not depend
  // on the run before it. The exact comparisons below rely on that.
  auto endOf = [&](const Vector3& centre, const Quaternion& facing, const Vector3& start, const Vector3& step) {
    mover.center = centre;
    runner.transform().SetPosition(start);
    runner.transform().SetRotation(facing);
    mover.Move(step);
    return runner.transform().position();
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    const Vector3 uprightEnd = endOf(Vector3(0.0f), upright, m.start, m.displacement);
    // First confirms that the case is what its name says: an open move ends exactly at start plus
    // displacement, and a blocked one does not. Otherwise equal results could come from moves that
    // missed the wall.
    EXPECT_EQ(uprightEnd == m.start + m.displacement, !m.blocked) << "the wall is in the way";
    for (const Quaternion& q : facings) EXPECT_EQ(endOf(Vector3(0.0f), q, m.start, m.displacement), uprightEnd);
  }
  // Off the origin the centre turns with the bot, and beside the wall that changes the move:
  // such a bot must turn before it moves.
  const Vector3 offCentre(0.3f, 0.0f, 0.0f);
  const Vector3 atWall = endOf(offCentre, upright, moves[1].start, moves[1].displacement);
  int changed = 0;
  // Counts the facings that end elsewhere. One is enough, as a single difference already forbids
  // turning after the move for such a bot.
  for (const Quaternion& q : facings) changed += endOf(offCentre, q, moves[1].start, moves[1].displacement) != atWall;
  EXPECT_GT(changed, 0);
}

TEST_F(BotTest, RunsToItsTargetAndStandsForOnePointFiveSecondsAfterAKick) {
  MovePoint& marker = s.AddMarker({0.0f, 0.0f, 10.0f});
  // With no markers to choose from, the bot keeps the target the test assigns.
  s.game->allPositions.clear();
  s.PlaceBall({30.0f, 0.22f, 0.0f});
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  StartObjects();
  s.RunFor(2.5);  // past the window of the initial pass stamp at 0
  bot.ai->targetTransform = ObjectRef(marker.gameObject());
  s.game->isGameActive = true;
  s.RunFor(0.5);
  EXPECT_GT(bot.root->transform().position().z, 1.0f);
  EXPECT_TRUE(bot.animator->GetBool("Running"));
  EXPECT_GT(bot.animator->GetFloat("Vertical"), 1.0f) << "running forward in the body frame";

  // Only the stamp is set and no kick takes place, so the halt must come from the time since the
  // last kick.
  bot.ai->lastKickTime = s.Now();
  const Vector3 stopped = bot.root->transform().position();
  // One frame short of 1.5 s the bot has not moved at all. Two frames later the pause is over and
  // it runs again, as its target was kept.
  s.RunFor(1.5 - kAiFrame);
  EXPECT_EQ(bot.root->transform().position(), stopped);
  s.RunFor(kAiFrame * 2);
  EXPECT_NE(bot.root->transform().position(), stopped);

  bot.ai->targetTransform.reset();
  s.Step();
  EXPECT_FALSE(bot.animator->GetBool("Running")) << "no target: no running animation";
}

TEST_F(BotTest, TheRunFlagsReadExactlyOneOrZeroWhateverElseWroteThereBefore) {
  // The bot leaves a flag of its animator alone when it already holds the value; a frame later
  // the flag reads exactly the bot's 1 or 0, to the bit, whatever was written there before.
  MovePoint& marker = s.AddMarker({0.0f, 0.0f, 30.0f});
  s.game->allPositions.clear();
  s.PlaceBall({30.0f, 0.22f, 0.0f});
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  StartObjects();
  s.RunFor(2.5);  // past the window of the initial pass stamp at 0
  s.game->isGameActive = true;
  // Compares bit patterns because -0.0f == 0.0f is true for floats. A bot that skipped its write
  // on plain equality would leave the -0.0 in place, and an ordinary comparison would not notice
  // it.
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  const float before[] = {1.0f, 0.0f, -0.0f, 0.5f, 2.0f};
  for (const bool running : {false, true}) {
    // Without a target the bot stands and must write 0; with the marker 30 units away it is still
    // running during all five frames and must write 1.
    bot.ai->targetTransform = running ? ObjectRef(marker.gameObject()) : ObjectRef();
    for (const float f : before) {
      bot.animator->SetFloat("Running", f);
      // Field bots write 0 here, but only while running, so the foreign value is put back before
      // each step and checked in the running round alone.
      bot.animator->SetFloat("GoalKeeper", f);
      s.Step();
      EXPECT_EQ(bits(bot.animator->GetFloat("Running")), bits(running ? 1.0f : 0.0f)) << running << " over " << f;
      // The keeper flag is written by a bot on its way only.
      if (running) {
        EXPECT_EQ(bits(bot.animator->GetFloat("GoalKeeper")), bits(0.0f)) << "over " << f;
      }
    }
  }
}

TEST_F(BotTest, AFreeBallKeepsFieldBotsSprintingAndTheFastSmoothingStays) {
  // Only 2 units away, so the bot arrives long before the 200 frames are over. Sprinting must then
  // go on because the ball is free, not because there is distance left.
  MovePoint& marker = s.AddMarker({0.0f, 0.0f, 2.0f});
  s.game->allPositions.clear();
  s.PlaceBall({30.0f, 0.22f, 0.0f});
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  StartObjects();
  s.RunFor(2.5);
  bot.ai->targetTransform = ObjectRef(marker.gameObject());
  s.game->isGameActive = true;
  for (int i = 0; i < 200; ++i) {
    s.Step();
    ASSERT_TRUE(bot.ai->isSprinting) << "frame " << i;
  }
  EXPECT_EQ(bot.ai->positioningSpeed, 25.0f);
  Catcher& holder = s.AddHolder(Side::Blue, {-20.0f, 0.22f, 0.0f});
  // One step starts the new holder before it is given the ball.
  s.Step();
  s.GiveBall(holder);
  // Six seconds with the ball held give the bot time to slow down. The smoothing value must stay
  // at 25 all the same.
  s.RunFor(6.0);
  EXPECT_EQ(bot.ai->positioningSpeed, 25.0f) << "never set back";
}

// --- Goalkeeper -------------------------------------------------------------------------------

TEST_F(BotTest, KeeperSettlesFiveUnitsFromItsNetTowardTheBall) {
  // The second ball makes a 10-24-26 triangle with the net at x 24. Five units along that line
  // give a guard point near (19.4, -1.9).
  const Vector3 balls[] = {{5.0f, 0.22f, 8.0f}, {0.0f, 0.22f, -10.0f}};
  for (const Vector3& ballPos : balls) {
    AiScene scene;
    BotParts keeper = scene.AddBot(Side::Red, {22.0f, 0.0f, 0.0f}, "Keeper", "Keeper");
    scene.PlaceBall(ballPos);
    scene.game->isGameActive = true;
    scene.RunFor(5.0);
    const Vector3 guard = KeeperGuardPoint(kRedNet, ballPos, 5.0f);
    EXPECT_FLOAT_EQ(keeper.ai->targetPosition.y, kRedNet.y) << "at the net centre's height";
    // The target must match within 0.05, the body within 0.25, because the keeper moves toward its
    // target smoothly and keeps making small corrections.
    EXPECT_NEAR(glm::distance(math::Flat(keeper.ai->targetPosition), math::Flat(guard)), 0.0f, 0.05f);
    EXPECT_NEAR(glm::distance(math::Flat(keeper.root->transform().position()), math::Flat(guard)), 0.0f, 0.25f);
    EXPECT_TRUE(keeper.ai->isGoalieFocused);
    EXPECT_NEAR(
        glm::dot(FlatForward(keeper.root->transform()), FlatDirection(keeper.root->transform().position(), ballPos)),
        1.0f, 0.01f)
        << "faces the ball";
  }
}

TEST_F(BotTest, DivesLeftWhenTheDoubledDownDistanceIsLonger) {
  BotParts keeper = s.AddBot(Side::Red, {20.0f, 0.0f, 0.0f}, "Keeper", "Keeper");
  StartObjects();
  s.RunFor(3.0);
  const Vector3 ball{18.0f, 1.0f, 0.0f};
  s.PlaceBall(ball);
  // The distances are 2.9 to "Left", 1.6 to "Down", 5 to "Right" and 4 to "Up". "Down" counts
  // double, as 3.2, so "Left" wins although "Down" is nearer.
  keeper.ai->leftCatchTransform->transform().SetPosition(ball + Vector3(0.0f, 0.0f, 2.9f));
  keeper.ai->downCatchTransform->transform().SetPosition(ball + Vector3(1.6f, 0.0f, 0.0f));
  keeper.ai->rightCatchTransform->transform().SetPosition(ball + Vector3(0.0f, 0.0f, -5.0f));
  keeper.ai->upCatchTransform->transform().SetPosition(ball + Vector3(0.0f, 4.0f, 0.0f));

  const struct {
    double kickAgo;
    double lastDiveAgo;
    bool dives;
  } cases[] = {{0.0, 3.0, true}, {0.8, 3.0, true}, {0.81, 3.0, false}, {0.1, 1.9, false}, {0.1, 2.0, true}};
  // A dive needs a kick at most 0.8 s old and a last dive at least 2 s ago. Both limits are
  // inclusive, so 0.8 and 2.0 dive while 0.81 and 1.9 do not.
  for (const auto& c : cases) {
    const double now = s.Now();
    s.ball->lastKickTime = now - c.kickAgo;
    keeper.ai->lastCatchAttempt = now - c.lastDiveAgo;
    // Cleared so that a direction left by the previous case cannot satisfy the check of the next
    // one.
    keeper.ai->strafeDirection = Vector3(0.0f);
    // The step at the end of the loop lets the ball fall, so it is put back where the distances
    // hold.
    s.PlaceBall(ball);
    LogCapture log;
    keeper.ai->CheckCatchDirection();
    EXPECT_EQ(keeper.ai->lastCatchAttempt == now, c.dives) << c.kickAgo << " / " << c.lastDiveAgo;
    EXPECT_EQ(log.Contains("OnCatchWithDirection: Left"), c.dives);
    if (c.dives) {
      EXPECT_EQ(keeper.ai->strafeDirection, Vector3(1.0f, 0.0f, 0.0f));
      EXPECT_EQ(keeper.animator->GetInteger("ActionDirection"), 1);
      EXPECT_TRUE(keeper.animator->GetBool("GKCatch"));
    }
    s.Step();
  }
  // Nearer to the "Down" point than half the "Left" distance: the low dive wins.
  keeper.ai->downCatchTransform->transform().SetPosition(ball + Vector3(1.4f, 0.0f, 0.0f));
  s.PlaceBall(ball);
  s.ball->lastKickTime = s.Now();
  keeper.ai->lastCatchAttempt = s.Now() - 3.0;
  LogCapture log;
  keeper.ai->CheckCatchDirection();
  EXPECT_TRUE(log.Contains("OnCatchWithDirection: Down"));
  // The low dive lunges forward in the body frame, while the left one pushes sideways.
  EXPECT_EQ(keeper.ai->strafeDirection, Vector3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(keeper.animator->GetInteger("ActionDirection"), -2);
}

TEST_F(BotTest, KeeperSlideTacklesANearBallAtMostOncePerEightSeconds) {
  BotParts keeper = s.AddBot(Side::Red, {20.0f, 0.22f, 0.0f}, "Keeper", "Keeper");
  Catcher& striker = s.AddHolder(Side::Blue, {17.0f, 0.22f, 0.0f});
  StartObjects();
  s.GiveBall(striker);
  s.RunFor(3.0);
  int slides = 0;
  double last = keeper.ai->lastSlideTime;
  s.game->isGameActive = true;
  // 640 frames make up the ten seconds named in the final check.
  for (int i = 0; i < 64 * 10; ++i) {
    // Keeps the striker 3 units in front of the keeper wherever it moves, so range never prevents
    // a slide and the lock alone limits their number.
    striker.transform().SetPosition(keeper.root->transform().position() + Vector3(-3.0f, 0.0f, 0.0f));
    s.Step();
    if (keeper.ai->lastSlideTime != last) {
      // The small allowance covers rounding in the difference of two clock values.
      EXPECT_GE(keeper.ai->lastSlideTime - last, 8.0 - 1e-9);
      last = keeper.ai->lastSlideTime;
      ++slides;
    }
    // A slide knocks the ball loose, so it is given back to the striker. Without that there would
    // be no held ball to tackle when the lock runs out.
    if (!s.ball->IsHeld()) {
      s.PlaceBall(striker.transform().position());
      s.ball->DoCatchBy(striker, *striker.ownerPlayer);
    }
  }
  EXPECT_EQ(slides, 2) << "at 0 s and 8 s of ten";
}

TEST_F(BotTest, KeeperDoesNotSlideAtAStrikerWhoWillBePastItByTheContact) {
  // A striker runs along the centre line at the Side::Red keeper guarding x 19 (5 units out).
  const struct {
    const char* name;
    float speed;
    // Over the 0.4 s before the contact the walker covers 1.2 units and the sprinter 6.4, more
    // than the slide's reach of 4 units.
    bool slides;
  } cases[] = {{"walking in", 3.0f, true}, {"sprinting past", 16.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AiScene scene;
    BotParts keeper = scene.AddBot(Side::Red, {19.0f, 0.22f, 0.0f}, "Keeper", "Keeper");
    Catcher& striker = scene.AddHolder(Side::Blue, {13.0f, 0.22f, 0.0f});
    scene.game->isGameActive = false;
    scene.Step();
    scene.GiveBall(striker);
    scene.RunFor(1.6);
    const double slideBefore = keeper.ai->lastSlideTime;
    // Starts above any distance that occurs in the run, so the first frame replaces it.
    float nearest = 100.0f;
    scene.game->isGameActive = true;
    // Ends when the striker has passed the keeper, or at the first slide. The striker moves
    // forward by a fixed amount in each round, so the loop cannot run on.
    while (striker.transform().position().x < 23.0f) {
      striker.transform().Translate(Vector3(c.speed * static_cast<float>(kAiFrame), 0.0f, 0.0f));
      scene.SettleHeldBall();
      scene.Step();
      nearest = std::min(nearest, glm::distance(keeper.root->transform().position(), striker.transform().position()));
      if (keeper.ai->lastSlideTime != slideBefore) break;
    }
    const bool slid = keeper.ai->lastSlideTime != slideBefore;
    EXPECT_EQ(slid, c.slides);
    if (!slid) {
      // A refusal counts only if there was something to refuse. Had the striker stayed out of
      // range, the keeper would have kept still for the wrong reason.
      EXPECT_LT(nearest, 2.0f) << "the striker came right past the keeper";
    }
  }
}

TEST_F(BotTest, KeeperCatchByAngleAndItsTenSecondLock) {
  BotParts keeper = s.AddBot(Side::Red, {20.0f, 0.0f, 0.0f}, "Keeper", "Keeper");
  StartObjects();
  // Longer than the ten-second lock, so a stamp from the start of the scene cannot block the first
  // catch.
  s.RunFor(11.0);
  // Facing +z; the ball ahead and to the right (+x) by 45 degrees.
  s.PlaceBall({25.0f, 0.0f, 5.0f});
  keeper.ai->KeeperCatch();
  EXPECT_EQ(keeper.ai->strafeDirection, Vector3(1.0f, 0.0f, 0.0f));
  // "Direction" is 0 for a catch to the right and 1 for one to the left. The dives use another
  // parameter, "ActionDirection", with other numbers.
  EXPECT_EQ(keeper.animator->GetInteger("Direction"), 0);
  EXPECT_TRUE(keeper.animator->GetBool("KeeperCatch"));
  const double stamp = keeper.ai->lastCatchTime;
  EXPECT_EQ(stamp, s.Now());
  s.RunFor(9.9);
  // The ball changes sides before the refused call. The later success can then be told from the
  // first one by its direction as well as by its stamp.
  s.PlaceBall({15.0f, 0.0f, 5.0f});
  keeper.ai->KeeperCatch();
  EXPECT_EQ(keeper.ai->lastCatchTime, stamp) << "locked for 10 s";
  // Brings the total to 10.1 s, just beyond the lock.
  s.RunFor(0.2);
  keeper.ai->KeeperCatch();
  EXPECT_EQ(keeper.ai->strafeDirection, Vector3(-1.0f, 0.0f, 0.0f)) << "to the left";
  EXPECT_EQ(keeper.animator->GetInteger("Direction"), 1);
}

// --- Set-up, names and queries -----------------------------------------------------------------

TEST_F(BotTest, GeneratedNamesComeFromTheTwoListsAndANumber) {
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  StartObjects();
  EXPECT_NE(bot.member->username, "Player") << "named at start";
  std::set<std::string_view> firstWords;
  int withSecond = 0;
  constexpr int kNames = 600;
  for (int i = 0; i < kNames; ++i) {
    // A copy of the generator, taken before the call, so that it yields the same draws as the
    // method. It works only while the method draws in this order: first word, second word, number,
    // coin.
    Random replay = s.tw.world.random();
    const std::string name = bot.ai->GenerateRandomUsername();
    const int a = replay.Range(0, 15);
    const int b = replay.Range(0, 15);
    // The upper bound of an integer range is excluded, so the number runs from 1 to 9998 and the
    // word indices from 0 to 14.
    const int n = replay.Range(1, 9999);
    const float u = replay.Value();
    ASSERT_EQ(name, ComposeBotName(a, b, n, u)) << "first word, second word, number, coin";
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 9998);
    firstWords.insert(kBotNameFirstWords[a]);
    if (u <= 0.5f) ++withSecond;
  }
  // With 600 draws over 15 words, the chance that one is missed by a fair draw is negligible.
  EXPECT_EQ(firstWords.size(), 15u);
  // The coin should add the second word about 300 times, with a deviation of about 12, so the
  // bounds of 240 and 360 leave ample room.
  EXPECT_GT(withSecond, kNames * 0.4);
  EXPECT_LT(withSecond, kNames * 0.6);
}

TEST_F(BotTest, KitFollowsTheSideAndTheResetClearsTheTargets) {
  for (Side side : {Side::Red, Side::Blue}) {
    AiScene scene;
    World& w = scene.tw.world;
    GameObject& redShirt = w.CreateObject("RedShirt");
    GameObject& blueShirt = w.CreateObject("BlueShirt");
    BotParts bot = scene.AddBot(side, {0.0f, 0.0f, 0.0f});
    // Assigned before the first step, because the kit is put on when the bot starts.
    bot.ai->redClothes = {ObjectRef(redShirt)};
    bot.ai->blueClothes = {ObjectRef(blueShirt)};
    scene.Step();
    EXPECT_EQ(redShirt.activeSelf(), side == Side::Red);
    EXPECT_EQ(blueShirt.activeSelf(), side == Side::Blue);

    // Each value is set to something a fresh bot does not have, so the checks after the reset
    // cannot pass by default.
    bot.ai->targetTransform = ObjectRef(redShirt);
    bot.ai->kickToTransform = ObjectRef(blueShirt);
    bot.ai->lastKickTime = 5.0;
    bot.ai->isKickOffTeamMateDecided = true;
    bot.animator->SetBool("Running", true);
    bot.member->onResetEvent.Invoke();
    EXPECT_FALSE(bot.ai->targetTransform);
    EXPECT_FALSE(bot.ai->kickToTransform);
    EXPECT_EQ(bot.ai->lastKickTime, 0.0);
    EXPECT_FALSE(bot.ai->isKickOffTeamMateDecided);
    EXPECT_FALSE(bot.animator->GetBool("Running"));
  }
}

TEST_F(BotTest, ADestroyedBotLeavesNoHandlerBehind) {
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  StartObjects();
  // Starting the bot adds one handler to the ball's catch event. The ball outlives the bot, so the
  // handler has to be removed with it.
  EXPECT_EQ(s.ball->onCatchEvent.count(), 1u);
  s.tw.world.Destroy(bot.root);
  s.Step();
  EXPECT_EQ(s.ball->onCatchEvent.count(), 0u);
  // There is nothing to compare afterwards: the test passes if the call returns without touching
  // the destroyed object.
  s.ball->onCatchEvent.Invoke();  // must not reach the destroyed bot
}

TEST_F(BotTest, TeamMateQueriesReturnTheNearestOtherMember) {
  BotParts bot = s.AddBot(Side::Red, {0.0f, 0.0f, 0.0f});
  // The bot is in its own side's list but must not be returned as its own mate.
  EXPECT_EQ(bot.ai->GetTeamMate(Side::Red), nullptr) << "alone: none";
  TeamPlayer& near = s.AddAvatar(Side::Red, {3.0f, 0.0f, 0.0f});
  // Both mates are exactly 3 units away. The earlier entry has to win, which keeps the answer the
  // same from run to run.
  s.AddAvatar(Side::Red, {0.0f, 0.0f, -3.0f});  // as near, listed later
  s.AddAvatar(Side::Red, {9.0f, 0.0f, 0.0f});
  // Nearer than any red mate, so the red query must filter by side. The blue query shows that the
  // argument decides, not the bot's own side.
  TeamPlayer& blue = s.AddAvatar(Side::Blue, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(bot.ai->GetTeamMate(Side::Red), &near.gameObject());
  EXPECT_EQ(bot.ai->GetTeamMatePosition(Side::Red), &near.transform());
  EXPECT_EQ(bot.ai->GetTeamMate(Side::Blue), &blue.gameObject());

  GameObject& a = s.tw.world.CreateObject("A");
  GameObject& b = s.tw.world.CreateObject("B");
  std::set<Transform*> seen;
  // In fifty draws from two objects, a fair choice misses one of them with a chance of about 2 in
  // 2 to the power 50.
  for (int i = 0; i < 50; ++i) seen.insert(bot.ai->GetRandomPosition({ObjectRef(a), ObjectRef(b)}));
  EXPECT_EQ(seen, (std::set<Transform*>{&a.transform(), &b.transform()}));
  EXPECT_EQ(bot.ai->GetRandomPosition({}), nullptr);
}

}  // namespace
}  // namespace zf::test
