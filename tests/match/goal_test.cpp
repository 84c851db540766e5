// Goals: the nets' detection with their inclusive boundaries, the offline goal in its steps
// (credit, scores, boards, notification, points popup, slow motion) and the restart after it.

#include <gtest/gtest.h>

#include "ball/catcher.h"
#include "match/match_scene.h"

namespace zf::test {
namespace {

// Each failing row breaks a single bound and keeps the others satisfied: the high and wide rows
// stand at x = 30, well past the line, so only height or side can reject them. Red's line is at 24
// + 0.5 = 24.5 and counts from there upwards in x. Blue's is mirrored at -24.5 and counts
// downwards, which is why the team is passed along with the goal's position.
TEST(NetDetection, BoundariesCountAsInsideButAboveTheCrossbarOrBesideAPostIsNoGoal) {
  const Vector3 red(24.0f, 1.41f, 0.0f);
  const Vector3 blue(-24.0f, 1.41f, 0.0f);
  const float w = 2.9f, h = 2.82f, off = 0.5f;
  // With these numbers top is 2.82, bottom 0 and side 1.45. The rows "exactly on" an edge reuse
  // these floats, so a strict comparison in place of an inclusive one would fail them.
  const float top = red.y + h / 2.0f, bottom = red.y - h / 2.0f, side = red.z + w / 2.0f;
  const struct {
    const char* what;
    Vector3 goal;
    Side team;
    Vector3 ball;
    bool inside;
  } cases[] = {
      {"centre of the mouth", red, Side::Red, {25.0f, 1.0f, 0.0f}, true},
      {"exactly on the line", red, Side::Red, {red.x + off, 1.0f, 0.0f}, true},
      {"exactly on a post's edge", red, Side::Red, {25.0f, 1.0f, side}, true},
      {"exactly under the crossbar", red, Side::Red, {25.0f, top, 0.0f}, true},
      {"exactly on the ground line", red, Side::Red, {25.0f, bottom, 0.0f}, true},
      {"short of the line", red, Side::Red, {red.x + off - 0.01f, 1.0f, 0.0f}, false},
      {"above the crossbar", red, Side::Red, {30.0f, top + 0.01f, 0.0f}, false},
      {"beside a post", red, Side::Red, {30.0f, 1.0f, side + 0.01f}, false},
      {"beside the other post", red, Side::Red, {30.0f, 1.0f, -side - 0.01f}, false},
      {"on the pitch side of the goal", red, Side::Red, {23.0f, 1.0f, 0.0f}, false},
      {"blue goal: past its line", blue, Side::Blue, {blue.x - off, 1.0f, 0.0f}, true},
      {"blue goal: short of its line", blue, Side::Blue, {blue.x - off + 0.01f, 1.0f, 0.0f}, false},
      {"blue goal: beside a post", blue, Side::Blue, {-30.0f, 1.0f, -side - 0.01f}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBallInGoal(c.goal, c.ball, c.team, off, w, h), c.inside) << c.what;
}

// The post rows follow from the ratio of sideways to forward speed over the 10.5 units to the
// line: 10.5 * 4 / 30 = 1.4 stays within the half width of 1.45, while 10.5 * 6 / 30 = 2.1 does
// not. The lob needs 10.5 / 15 = 0.7 s and arrives at 0.5 + 4.2 - 2.4 = 2.3, under the bar. The
// last two rows differ in drag alone: 10 units/s losing half its speed per second can cover at
// most 20 units, short of 20.5.
TEST(NetDetection, AShotsPathCrossesTheMouthUnlessItGoesWideHighAwayOrStopsShort) {
  TestWorld tw;
  GameObject& obj = tw.Create("RedNet");
  obj.transform().SetPosition({20.0f, 1.41f, 0.0f});
  Net& net = obj.AddComponent<Net>();  // Side::Red: its line lies at x = 20.5, mouth 2.9 wide, 2.82 high
  constexpr float g = 9.81f;
  const struct {
    const char* what;
    Vector3 from, velocity;
    float drag;
    bool crosses;
  } cases[] = {
      {"straight at the middle", {10.0f, 0.5f, 0.0f}, {30.0f, 0.0f, 0.0f}, 0.5f, true},
      {"along the ground, bouncing in", {10.0f, 0.2f, 0.0f}, {30.0f, -3.0f, 0.0f}, 0.5f, true},
      {"inside the post", {10.0f, 0.5f, 0.0f}, {30.0f, 0.0f, 4.0f}, 0.5f, true},
      {"wide of the post", {10.0f, 0.5f, 0.0f}, {30.0f, 0.0f, 6.0f}, 0.5f, false},
      {"over the bar", {10.0f, 0.5f, 0.0f}, {20.0f, 12.0f, 0.0f}, 0.5f, false},
      {"a lob that drops under the bar", {10.0f, 0.5f, 0.0f}, {15.0f, 6.0f, 0.0f}, 0.0f, true},
      {"away from the line", {10.0f, 0.5f, 0.0f}, {-30.0f, 0.0f, 0.0f}, 0.5f, false},
      {"too slow to get there against the drag", {0.0f, 0.5f, 0.0f}, {10.0f, 0.0f, 0.0f}, 0.5f, false},
      {"as fast without drag", {0.0f, 0.5f, 0.0f}, {10.0f, 0.0f, 0.0f}, 0.0f, true},
  };
  for (const auto& c : cases) EXPECT_EQ(PathCrossesMouth(net, c.from, c.velocity, c.drag, g), c.crosses) << c.what;
}

/// Puts the free ball at rest at `at` (it is a dynamic body: moved through physics).
void PlaceBall(Ball& ball, const Vector3& at) {
  Rigidbody* body = ball.gameObject().GetComponent<Rigidbody>();
  ball.transform().SetPosition(at);
  body->Teleport(at);
  // A ball still carrying its earlier speed could leave the chosen spot before the nets look at
  // it.
  body->SetVelocity(Vector3(0.0f));
}

// Ball::lastTouchedBy takes a TeamPlayer, while the managers list their bots as AIPlayer; both
// components sit on the same object.
TeamPlayer* Member(AIPlayer* bot) { return bot->gameObject().GetComponent<TeamPlayer>(); }

// Each row plays one goal in a world of its own, so scores, log lines and sound counts start from
// nothing. The net decides which side gets the point, always the opposite one; the last toucher
// decides only the credit, the banner and the popup.
TEST(OfflineGoal, CreditScoresBoardsNotificationAndPopupByWhoTouchedLast) {
  enum class Toucher { You, RedBot, Nobody };
  const struct {
    const char* what;
    Toucher toucher;
    Side net;  // the goal the ball goes into
    int red, blue;
    Side goalNet;
    const char* notification;
    const char* popup;
  } cases[] = {
      // The banner names the scorer (the user's avatar is called "You" in this scene).
      {"the user scores for Blue", Toucher::You, Side::Red, 0, 1, Side::Red, "You scored!", "+10 goal"},
      {"the user's own goal", Toucher::You, Side::Blue, 1, 0, Side::Blue, "Own goal by You!", ""},
      {"a red bot's own goal", Toucher::RedBot, Side::Red, 0, 1, Side::Red, "Own goal by ", ""},  // + the bot's name
      {"nobody touched the ball", Toucher::Nobody, Side::Blue, 1, 0, Side::Blue, "Red scored!", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorld tw;
    LogCapture log;
    MatchScene scene(tw.world);
    scene.Open();
    tw.Step();
    GameController& gc = *scene.controller;
    TeamPlayer* toucher = c.toucher == Toucher::You      ? scene.you
                          : c.toucher == Toucher::RedBot ? Member(scene.redManager->players[2].get())
                                                         : nullptr;
    // Set by hand in place of a real touch, so that the row alone decides who is credited; null
    // stands for a ball nobody touched.
    scene.ball->lastTouchedBy = toucher;
    const bool intoRed = c.net == Side::Red;
    PlaceBall(*scene.ball, {intoRed ? 25.0f : -25.0f, 0.3f, 0.0f});
    tw.Step();

    EXPECT_TRUE(log.Contains("Goal for " + SideName(intoRed ? Side::Blue : Side::Red)));
    EXPECT_EQ(gc.redScore, c.red);
    EXPECT_EQ(gc.blueScore, c.blue);
    EXPECT_EQ(gc.goalNet, c.goalNet);
    // Each side's board puts its own score first, so the same 0:1 is passed in opposite order to
    // the two boards.
    EXPECT_EQ(scene.redScoreText->text, ScoreBoardText(c.red, c.blue));
    EXPECT_EQ(scene.blueScoreText->text, ScoreBoardText(c.blue, c.red));
    EXPECT_EQ(scene.redScoreUIText->text, std::to_string(c.red));
    EXPECT_EQ(scene.blueScoreUIText->text, std::to_string(c.blue));
    ASSERT_EQ(scene.notificationHolder->childCount(), 1);
    // The bot's name is known only once the scene exists, so the table holds just the start of the
    // banner and the rest is joined here.
    const std::string named = c.toucher == Toucher::RedBot ? c.notification + toucher->username + "!" : c.notification;
    EXPECT_EQ(scene.notificationHolder->GetChild(0)->FindChild("Background/Text")->GetComponent<Text>()->text, named);
    EXPECT_EQ(scene.overlay->addingScoreText->text, c.popup);
    // The animation belongs only to the user's goal for the own side, the one row with this popup.
    // The conversion to std::string makes this a comparison of text rather than of pointers.
    EXPECT_EQ(log.Contains("Play victory animation"), std::string(c.popup) == "+10 goal");
    if (toucher) {
      EXPECT_EQ(toucher->goals, 1) << "the last toucher is credited, own goals included";
      EXPECT_EQ(toucher->score, 10);
    } else {
      EXPECT_TRUE(log.Contains("Goal for " + SideName(intoRed ? Side::Blue : Side::Red) +
                               " counted without a last toucher: no player credited"));
    }
    EXPECT_FALSE(gc.isGameActive);
    EXPECT_TRUE(gc.isCameraFocusingScore);
    EXPECT_FALSE(gc.kickedOff);
    EXPECT_FLOAT_EQ(gc.nextTimeScale, 0.25f);
    EXPECT_FALSE(scene.ball->gameObject().activeSelf()) << "the ball is frozen";
    EXPECT_EQ(tw.services.audio.PlayCount("Goal"), 1);
    EXPECT_EQ(tw.services.audio.PlayCount("Cheer"), 1);
    EXPECT_TRUE(scene.goalParticles->isPlaying());
    EXPECT_NEAR(
        glm::distance(scene.goalParticles->transform().position(), Vector3(intoRed ? 25.0f : -25.0f, 4.3f, 0.0f)), 0.0f,
        0.1f)
        << "the goal effect bursts 4 units above where the ball went in";

    // The ball stays where it is for a while: a paused match cannot score twice.
    tw.RunFor(0.5);
    // The sum is 1 whichever side scored, so a second goal for either would show.
    EXPECT_EQ(gc.redScore + gc.blueScore, 1);
    EXPECT_EQ(log.Count("Goal for " + SideName(intoRed ? Side::Blue : Side::Red)), 1);
  }
}

// The goal's steps are timed from the moment play stops: about one second in, normal speed is
// requested again and the fade begins; at two seconds play restarts.
TEST(OfflineGoal, SlowMotionThenFadeThenTheOtherSideKicksOffTwoSecondsAfterTheGoal) {
  TestWorld tw;
  MatchScene scene(tw.world);
  GameController& gc = *scene.controller;
  scene.Open();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(StepToNextTick(tw, gc));  // countdown and two clock ticks
  const Side lastKickOff = gc.kickOffTeam;
  const int clockAtGoal = gc.gameTime;

  scene.ball->lastTouchedBy = scene.you;
  PlaceBall(*scene.ball, {25.0f, 0.3f, 0.0f});
  ASSERT_TRUE(tw.RunUntil([&] { return !gc.isGameActive; }, 1.0));
  const double goalTime = tw.world.time().gameTime();
  auto since = [&] { return tw.world.time().gameTime() - goalTime; };

  ASSERT_TRUE(tw.RunUntil([&] { return gc.nextTimeScale == 1.0f; }, 5.0));
  EXPECT_NEAR(since(), 1.0, 0.03);
  // nextTimeScale is already back at 1 here, but the world's own time scale lags behind it, so the
  // slowdown can still be read.
  EXPECT_LT(tw.world.time().timeScale(), 0.6f) << "slowed down meanwhile";
  EXPECT_EQ(scene.transition->currentState(), "TransitionIn");
  EXPECT_FALSE(gc.isGameActive);

  ASSERT_TRUE(tw.RunUntil([&] { return gc.isGameActive; }, 5.0));
  EXPECT_NEAR(since(), 2.0, 0.03);
  EXPECT_EQ(gc.countDown, 3);
  // Compared with the side that kicked off before, not with the side that conceded.
  EXPECT_EQ(gc.kickOffTeam, Opposite(lastKickOff));
  EXPECT_FALSE(gc.isCameraFocusingScore);
  EXPECT_EQ(scene.transition->currentState(), "TransitionOut");
  EXPECT_TRUE(scene.ball->gameObject().activeSelf());
  EXPECT_NEAR(glm::distance(scene.ball->transform().position(), Vector3(0.0f, 0.35f, 0.0f)), 0.0f, 0.05f);
  // Both are whole seconds, so at least two must have gone: from 100 the clock has to show 98 or
  // less.
  EXPECT_LT(gc.gameTime, clockAtGoal - 1) << "the clock ran through the pause";
  EXPECT_EQ(gc.blueScore, 1);
}

// The clock runs out during the pause after the goal, so the game's end and the pending restart
// compete; the end must win and the goal must still count.
TEST(OfflineGoal, AGoalInTheLastSecondEndsInTheResultWithoutAnotherKickOff) {
  TestWorld tw;
  MatchScene scene(tw.world);
  GameController& gc = *scene.controller;
  scene.Open();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StepToNextTick(tw, gc));  // countdown
  gc.gameTime = 1;
  // This tick shows the last second without ending the game, which leaves room for the goal before
  // time is up.
  ASSERT_TRUE(StepToNextTick(tw, gc));
  ASSERT_EQ(scene.gameTimeText->text, "0:01");

  scene.ball->lastTouchedBy = scene.you;
  PlaceBall(*scene.ball, {25.0f, 0.3f, 0.0f});
  ASSERT_TRUE(tw.RunUntil([&] { return !gc.isGameActive; }, 1.0));
  ASSERT_TRUE(tw.RunUntil([&] { return gc.isGameOver; }, 3.0));
  ASSERT_TRUE(tw.RunUntil([&] { return scene.resultEntity->activeSelf(); }, 5.0));
  // Long enough to pass the moment, two seconds after a goal, at which a restart would have come.
  tw.RunFor(2.0);
  EXPECT_FALSE(gc.isGameActive) << "no kick-off behind the result screen";
  // A restart would have set the countdown to 3 again.
  EXPECT_EQ(gc.countDown, 0);
  EXPECT_FALSE(scene.ball->gameObject().activeSelf());
  EXPECT_EQ(gc.blueScore, 1);
  EXPECT_EQ(scene.transition->currentState(), "TransitionOut");
}

TEST(OfflineGoal, IgnoredWhilePlayIsPausedAndNotDetectedAfterGameOver) {
  TestWorld tw;
  MatchScene scene(tw.world);
  GameController& gc = *scene.controller;
  scene.Open();
  tw.Step();

  gc.isGameActive = false;
  // Called directly, without a ball in a net, so that the paused state is the only thing that can
  // refuse it.
  gc.Goal(Side::Red, scene.you);
  EXPECT_EQ(gc.redScore, 0);
  EXPECT_EQ(scene.you->goals, 0);

  // Play is made active again so that only isGameOver can hold back the goal below.
  gc.isGameActive = true;
  gc.isGameOver = true;
  PlaceBall(*scene.ball, {25.0f, 0.3f, 0.0f});
  tw.RunFor(0.2);
  EXPECT_EQ(gc.blueScore, 0);
  // A goal that counted would have cleared this flag, so it shows that none was handled at all.
  EXPECT_TRUE(gc.isGameActive);
}

// Here nothing sets lastTouchedBy by hand: the credit has to come from the catch and the kick
// themselves, and the ball has to reach the net through physics.
TEST(OfflineGoal, AKickedBallRollsIntoTheNetAndTheKickerIsCredited) {
  TestWorld tw;
  MatchScene scene(tw.world);
  GameController& gc = *scene.controller;
  scene.Open();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StepToNextTick(tw, gc));  // play released

  // The user's avatar stands 6 units before the red goal with the ball at its feet.
  GameObject& youObj = scene.you->gameObject();
  youObj.transform().SetPosition({18.0f, 0.0f, 0.0f});
  // The scene's avatar gets its Catcher here, so the links it works with are filled in by hand
  // before the first catch.
  Catcher& catcher = youObj.AddComponent<Catcher>();
  catcher.gameBall = scene.ball;
  catcher.ownerPlayer = scene.you;
  catcher.gameController = &gc;
  catcher.gameSettings = scene.settings;
  catcher.isMainPlayer = true;
  GameObject& aim = tw.Create("Aim");
  // Behind the goal and on the line z = 0 that the avatar stands on, so the kick runs straight at
  // the middle of the mouth.
  aim.transform().SetPosition({30.0f, 0.3f, 0.0f});
  catcher.aimTarget = &aim;
  PlaceBall(*scene.ball, {18.0f, 0.3f, 0.0f});
  scene.ball->DoCatchBy(catcher, *scene.you);
  ASSERT_TRUE(scene.ball->IsHeld());
  catcher.Kick(0.5f, Vector3(0.0f));
  // A ball still held would never roll in, and the wait below would fail for a less obvious
  // reason.
  ASSERT_FALSE(scene.ball->IsHeld());

  ASSERT_TRUE(tw.RunUntil([&] { return gc.blueScore == 1; }, 3.0))
      << "ball at x " << scene.ball->transform().position().x;
  EXPECT_EQ(gc.goalNet, Side::Red);
  EXPECT_EQ(scene.you->goals, 1);
  EXPECT_EQ(scene.you->score, 10);
  EXPECT_EQ(scene.overlay->addingScoreText->text, "+10 goal");
}

}  // namespace
}  // namespace zf::test
