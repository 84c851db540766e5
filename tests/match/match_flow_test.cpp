// The life of a match: enabling and disabling the game view, the kick-off countdown, the clock,
// game over, the fade to the result, and the time-scale glide.

#include <gtest/gtest.h>

#include "match/game_controller.h"
#include "match/match_scene.h"
#include "rules/result_message.h"
#include "runtime/audio/null_device.h"
#include "runtime/net/fake_http_client.h"

namespace zf::test {
namespace {

// Minutes carry no leading zero while seconds take two digits: 750 is 12 × 60 + 30 and reads
// "12:30", and 9 reads "0:09". A negative time is clamped, so -5 reads "0:00" instead of showing a
// minus sign.
TEST(FormatTime, MinutesAndZeroPaddedSeconds) {
  const struct {
    int time;
    const char* text;
  } cases[] = {{65, "1:05"}, {600, "10:00"}, {0, "0:00"},    {59, "0:59"}, {240, "4:00"},
               {9, "0:09"},  {10, "0:10"},   {750, "12:30"}, {-5, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatTime(c.time), c.text) << c.time;
}

// The scene's root starts inactive, so the active scene can still be named after construction; it
// has to be set before Open(), because the controller decides at its enabling. The ignored
// enabling uses up skipFirstEnable, which is why the later ones start a match although the menu
// scene is still active.
TEST(MatchLifecycle, FirstEnablingInTheMenuSceneIsIgnoredAndEveryLaterOneStartsAMatch) {
  TestWorld tw;
  RecordingAnalytics analytics;
  MatchScene scene(tw.world);
  tw.world.SetActiveScene("Menu");

  scene.Open();
  tw.Step();
  EXPECT_EQ(analytics.Count("game:started"), 0);
  EXPECT_TRUE(scene.Bots().empty());
  // 30 differs from the 240 that the scene's settings would bring, so it shows that no match
  // set-up touched the clock.
  EXPECT_EQ(scene.controller->gameTime, 30) << "the clock keeps its construction value";
  EXPECT_FALSE(scene.controller->skipFirstEnable);

  // Close() comes first because the root is already active, and a second activation would not be
  // an enabling. The sink lives through both rounds, so its count of starts equals the round
  // number.
  for (int match = 1; match <= 2; ++match) {
    scene.Close();
    scene.Open();
    tw.Step();
    EXPECT_EQ(analytics.Count("game:started"), match);
    // The rosters list five purposes for Red and four for Blue; the local avatar is Blue's fifth
    // member, which leaves nine bots for ten players.
    EXPECT_EQ(scene.Bots().size(), 9u);
    EXPECT_TRUE(scene.controller->isGameActive);
    EXPECT_EQ(scene.controller->countDown, 3);
  }
}

TEST(MatchLifecycle, OutsideTheMenuSceneTheFirstEnablingAlreadyStartsAMatch) {
  TestWorld tw;
  RecordingAnalytics analytics;
  MatchScene scene(tw.world);
  tw.world.SetActiveScene("Game");
  scene.Open();
  tw.Step();
  EXPECT_EQ(analytics.Count("game:started"), 1);
  EXPECT_EQ(scene.Bots().size(), 9u);
}

TEST(MatchLifecycle, CountdownShowsThreeTwoOneGoAndTheWhistleSoundsWithGo) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false});
  GameController& gc = *scene.controller;
  scene.Open();
  EXPECT_EQ(gc.countDown, 3);
  tw.Step();
  EXPECT_EQ(scene.countDownText->text, "3") << "the first number shows from the kick-off's set-up";
  EXPECT_TRUE(scene.countDownDisplay->activeSelf());
  EXPECT_EQ(tw.services.audio.PlayCount("Count"), 1);

  // The sound counts are running totals. One count sound was already played at the kick-off, so
  // the three ticks bring it to 2, 3 and 4.
  const struct {
    const char* shown;
    int whistles;
    int counts;
  } ticks[] = {{"2", 0, 2}, {"1", 0, 3}, {"GO!", 1, 4}};
  for (const auto& tick : ticks) {
    // The helper waits for lastTimeUpdate to change, so the test follows the controller's own
    // ticks and does not depend on the frame length. A tick that fails to come ends the test here.
    ASSERT_TRUE(StepToNextTick(tw, gc));
    EXPECT_EQ(scene.countDownText->text, tick.shown);
    EXPECT_TRUE(scene.countDownDisplay->activeSelf());
    EXPECT_EQ(scene.countDownAnimator->currentState(), "CountDown");
    EXPECT_EQ(tw.services.audio.PlayCount("Whistle"), tick.whistles) << "after showing " << tick.shown;
    EXPECT_EQ(tw.services.audio.PlayCount("Count"), tick.counts);
    EXPECT_EQ(gc.gameTime, 240) << "the clock does not run during the countdown";
  }
  EXPECT_EQ(gc.countDown, 0);
  EXPECT_TRUE(gc.kickedOff);

  // The next tick is the clock's: no further whistle or count sound.
  ASSERT_TRUE(StepToNextTick(tw, gc));
  EXPECT_EQ(tw.services.audio.PlayCount("Whistle"), 1);
  EXPECT_EQ(tw.services.audio.PlayCount("Count"), 4);
  EXPECT_FALSE(scene.countDownDisplay->activeSelf());
}

TEST(MatchLifecycle, ClockRunsFromFourMinutesToGameOverThenFadesToTheResult) {
  TestWorld tw(7, std::make_unique<FakeHttpClient>());
  // The world owns the client it was given; this reference only gives access to the fake's own
  // methods and is valid as long as the world is.
  auto& http = static_cast<FakeHttpClient&>(*tw.services.http);
  RecordingAnalytics analytics;
  LogCapture log;
  MatchScene scene(tw.world, {.bots = false});
  GameController& gc = *scene.controller;
  scene.Open();
  ASSERT_EQ(http.requestCount(), 1u);
  http.Respond(0, 200, R"({"success":true,"match_id":"m-1"})");     // the backend registers the match
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StepToNextTick(tw, gc));  // countdown

  std::vector<std::string> clock;
  std::vector<std::string> centre;  // the centre display on each clock tick ("" when hidden)
  // The loop ends on the tick that sets isGameOver, after that tick's texts are recorded. The
  // limit of 250 stops a clock that never reaches its end.
  while (!gc.isGameOver) {
    ASSERT_TRUE(StepToNextTick(tw, gc));
    clock.push_back(scene.gameTimeText->text);
    centre.push_back(scene.countDownDisplay->activeSelf() ? scene.countDownText->text : "");
    ASSERT_LE(clock.size(), 250u);
  }
  // Both ends are shown, 240 down to 0, which makes 241 readings.
  ASSERT_EQ(clock.size(), 241u);
  EXPECT_EQ(clock.front(), "4:00");
  EXPECT_EQ(clock[1], "3:59");
  EXPECT_EQ(clock.back(), "0:00") << "game over comes on the tick that reads 0:00";
  // These five entries belong to the readings 0:04 to 0:00: the centre display is hidden at 4,
  // counts 3, 2, 1, and is hidden again when the game is over.
  const std::vector<std::string> lastTicks(centre.end() - 5, centre.end());
  EXPECT_EQ(lastTicks, (std::vector<std::string>{"", "3", "2", "1", ""}));
  EXPECT_EQ(scene.announcement->activeSelf(), true);
  EXPECT_EQ(scene.overlay->announcementText->text, "Game Over!");
  EXPECT_EQ(tw.services.audio.PlayCount("Whistle"), 2) << "kick-off and final whistle";

  // 1 s later the fade covers the screen, 0.6 s after that the result shows.
  const double over = tw.world.time().gameTime();
  // The two waits are both measured from the same moment, in game time. The result and its
  // analytics event must still be absent when the fade-in begins, and both must be there once the
  // result shows.
  ASSERT_TRUE(tw.RunUntil([&] { return scene.transition->currentState() == "TransitionIn"; }, 2.0));
  EXPECT_NEAR(tw.world.time().gameTime() - over, 1.0, 0.05);
  EXPECT_FALSE(scene.resultEntity->activeSelf());
  EXPECT_EQ(analytics.Count("game:ended"), 0);
  ASSERT_TRUE(tw.RunUntil([&] { return scene.resultEntity->activeSelf(); }, 2.0));
  EXPECT_NEAR(tw.world.time().gameTime() - over, 1.6, 0.05);
  EXPECT_EQ(scene.transition->currentState(), "TransitionOut");
  EXPECT_EQ(analytics.Count("game:ended"), 1);
  EXPECT_FALSE(scene.rematchButton->activeSelf());
  EXPECT_TRUE(scene.continueButton->activeSelf());
  ASSERT_GE(http.requestCount(), 2u);
  EXPECT_NE(http.last().url.find("?request=end_bot_match"), std::string::npos);

  // Nothing ticks on after the end.
  tw.RunFor(3.0);
  // The clock stays at zero: a tick that still ran would take it below or sound another whistle.
  EXPECT_EQ(gc.gameTime, 0);
  EXPECT_EQ(tw.services.audio.PlayCount("Whistle"), 2);
}

TEST(MatchLifecycle, TimeScaleGlidesTowardItsTargetAndThePhysicsStepFollows) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  scene.Open();
  gc.nextTimeScale = GameController::SLOW_MOTION_SCALE;

  Time& time = tw.world.time();
  // The scale is read before each step because the expected value starts from the previous one.
  float previous = time.timeScale();
  ASSERT_FLOAT_EQ(previous, 1.0f);
  for (int frame = 0; frame < 120; ++frame) {
    tw.Step();
    const float scale = time.timeScale();
    const float frameTime = time.deltaTime();
    // One frame moves the scale by its frame time × 5 of the remaining way, never more.
    const float expected = previous + (0.25f - previous) * std::min(1.0f, frameTime * 5.0f);
    EXPECT_NEAR(scale, expected, 1e-5f) << "frame " << frame;
    EXPECT_LT(scale, previous + 1e-7f);
    EXPECT_GT(scale, 0.25f);
    EXPECT_FLOAT_EQ(time.fixedDeltaTime(), 0.02f * scale);
    previous = scale;
  }
  EXPECT_LT(previous, 0.35f) << "two seconds bring it most of the way";

  gc.ResetTimeScale();
  tw.RunFor(3.0);
  // The tolerance allows for a glide that only approaches its target. The physics step is compared
  // with the scale actually reached, so the two must agree even short of 1.
  EXPECT_NEAR(time.timeScale(), 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(time.fixedDeltaTime(), 0.02f * time.timeScale());
}

TEST(MatchLifecycle, KickOffSideTogglesAtEveryResetAndAResetDuringPlayIsIgnored) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  const struct {
    Side before;
    Side after;
  } cases[] = {{Side::Red, Side::Blue}, {Side::Blue, Side::Red}};
  for (const auto& c : cases) {
    // The previous round left play active, and Reset() would then do nothing, so the flag is
    // cleared before each case.
    gc.isGameActive = false;
    gc.kickOffTeam = c.before;
    gc.countDown = 0;
    gc.Reset();
    EXPECT_EQ(gc.kickOffTeam, c.after) << c.before;
    EXPECT_EQ(gc.countDown, 3);
    EXPECT_TRUE(gc.isGameActive);
    EXPECT_FALSE(gc.isKickOffSet);
    EXPECT_FALSE(gc.isCameraFocusingScore);

    // A value other than 3 makes an unwanted restart visible: it would put the countdown back to 3
    // and flip the side again.
    gc.countDown = 1;
    gc.Reset();  // play is active: a second reset cannot restart the kick-off
    EXPECT_EQ(gc.kickOffTeam, c.after);
    EXPECT_EQ(gc.countDown, 1);
  }
}

TEST(MatchLifecycle, OfflineMatchKicksOffWithTheSideOppositeToTheRandomPick) {
  // The pick is the first draw of the world's random source after the enabling.
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    // A second source with the same seed repeats the world's first draw. A draw of 0 picks Red, so
    // Blue must kick off. This holds only while nothing draws from the world's source earlier, in
    // the scene's construction or in Open() before the pick.
    Random replay(seed);
    const Side picked = replay.Range(0, 2) == 0 ? Side::Red : Side::Blue;
    TestWorld tw(seed);
    MatchScene scene(tw.world, {.bots = false, .ball = false});
    scene.Open();
    EXPECT_EQ(scene.controller->kickOffTeam, Opposite(picked)) << "seed " << seed;
  }
}

TEST(MatchLifecycle, TheRematchCounterFollowsThePlayerCountOfflineAndTheRoomOnline) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  GameController& gc = *scene.controller;
  scene.Open();
  tw.Step();
  EXPECT_EQ(scene.rematchCountText->text, "0 / 10");
  gc.playerCount = 6;
  tw.Step();
  EXPECT_EQ(scene.rematchCountText->text, "0 / 6");
  scene.settings->isMultiplayer = true;
  scene.network->totalRematchCount = 2;
  scene.network->playerCount = 4;
  tw.Step();
  EXPECT_EQ(scene.rematchCountText->text, "2 / 4");
  // The controller's own player count stayed 6 while the room's numbers were shown. Comparing that
  // count alone would find no change and leave "2 / 4" on the screen.
  scene.settings->isMultiplayer = false;
  tw.Step();
  EXPECT_EQ(scene.rematchCountText->text, "0 / 6") << "back offline, the same count is written again";
}

TEST(OnlineMatch, TheServersTicksDriveTheCountdownAndTheLastSeconds) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  scene.settings->isMultiplayer = true;
  GameController& gc = *scene.controller;
  scene.Open();
  EXPECT_TRUE(scene.Bots().empty()) << "online the room creates the avatars";
  // Each row sets what the server would send and then runs one tick. A countdown above zero shows
  // the number below it, so 3 shows "2" and 1 shows "GO!". At zero the last three seconds appear
  // without a count sound. In the final row the countdown wins over the last second, and its "GO!"
  // brings no second whistle because the match has already kicked off.
  const struct {
    int countDown, gameTime;
    const char* shown;  // "" when the display is hidden
    int whistles, counts;
  } ticks[] = {{3, 240, "2", 0, 2}, {2, 240, "1", 0, 3}, {1, 240, "GO!", 1, 4}, {0, 240, "", 1, 4},
               {0, 4, "", 1, 4},    {0, 3, "3", 1, 4},   {0, 1, "1", 1, 4},     {1, 1, "GO!", 1, 5}};
  for (const auto& t : ticks) {
    gc.countDown = t.countDown;
    gc.gameTime = t.gameTime;
    gc.UpdateMultiplayerTick();
    SCOPED_TRACE("countDown " + std::to_string(t.countDown) + ", gameTime " + std::to_string(t.gameTime));
    EXPECT_EQ(scene.countDownDisplay->activeSelf() ? scene.countDownText->text : "", t.shown);
    EXPECT_EQ(tw.services.audio.PlayCount("Whistle"), t.whistles);
    EXPECT_EQ(tw.services.audio.PlayCount("Count"), t.counts);
  }

  gc.gameTime = 75;
  scene.network->totalRematchCount = 2;
  scene.network->playerCount = 6;
  tw.Step();
  EXPECT_EQ(scene.gameTimeText->text, "1:15");
  EXPECT_EQ(scene.rematchCountText->text, "2 / 6");
  // An offline clock would count down by itself; here stepping a frame refreshes the text and
  // leaves the time alone.
  EXPECT_EQ(gc.gameTime, 75) << "online the clock is the server's";
}

TEST(OnlineMatch, TheServersEndShowsItsResultWithTheRematchControl) {
  TestWorld tw(1, std::make_unique<FakeHttpClient>());
  auto& http = static_cast<FakeHttpClient&>(*tw.services.http);
  RecordingAnalytics analytics;
  MatchScene scene(tw.world, {.bots = false, .ball = false});
  scene.settings->isMultiplayer = true;
  GameController& gc = *scene.controller;
  scene.Open();
  EXPECT_EQ(http.requestCount(), 0u) << "no bot match is registered online";

  ResultMessage end;
  end.redScore = 1;
  end.blueScore = 2;
  end.scores = {{"Ana", Side::Red, 10, "a"}, {"Bo", Side::Blue, 20, "b"}};
  // The message must be in place before OnGameOver(). Its scores and players are not set on the
  // controller or the rosters, so the rows and the "2" checked below can only come from it.
  scene.network->resultsData = end;
  gc.OnGameOver();
  ASSERT_TRUE(tw.RunUntil([&] { return scene.resultEntity->activeSelf(); }, 3.0));
  EXPECT_TRUE(scene.rematchButton->activeSelf());
  EXPECT_FALSE(scene.continueButton->activeSelf());
  EXPECT_EQ(scene.result->redTeamHolder->childCount(), 1);
  EXPECT_EQ(scene.result->blueTeamHolder->childCount(), 1);
  EXPECT_EQ(scene.result->blueScoreResultText->text, "2");
  EXPECT_EQ(analytics.Count("game:ended"), 1);
  EXPECT_EQ(http.requestCount(), 0u);

  // No frame is stepped after this call, so the screen, the flags and the time scale must be reset
  // at once.
  gc.AfterRematch();
  EXPECT_FALSE(scene.resultEntity->activeSelf());
  EXPECT_FALSE(gc.isGameOver);
  EXPECT_FALSE(gc.kickedOff);
  EXPECT_FLOAT_EQ(tw.world.time().timeScale(), 1.0f);
}

TEST(MatchLifecycle, ClosingTheGameViewClearsTheMatchAndRestoresTheClocks) {
  TestWorld tw;
  MatchScene scene(tw.world);
  GameController& gc = *scene.controller;
  scene.Open();
  tw.Step();
  gc.redScore = 2;
  gc.blueScore = 1;
  scene.you->score = 14;
  scene.you->goals = 1;
  gc.isGameOver = true;
  scene.resultEntity->SetActive(true);
  // The slow-down lasts 1 s and the view closes after about 0.3 s, so its end is still pending at
  // that moment.
  gc.SlowDown(1.0f);  // its end is dropped with the view
  tw.RunFor(0.3);
  // Without a scale that has really dropped, the checks for its restoration would prove nothing.
  ASSERT_LT(tw.world.time().timeScale(), 1.0f);

  scene.Close();
  tw.Step();
  EXPECT_TRUE(scene.Bots().empty());
  EXPECT_TRUE(scene.redManager->players.empty());
  EXPECT_TRUE(scene.blueManager->players.empty());
  EXPECT_EQ(gc.redScore, 0);
  EXPECT_EQ(gc.blueScore, 0);
  EXPECT_EQ(scene.you->score, 0);
  EXPECT_EQ(scene.you->goals, 0);
  EXPECT_FALSE(gc.isGameOver);
  EXPECT_FALSE(gc.kickedOff);
  EXPECT_FALSE(scene.resultEntity->activeSelf());
  EXPECT_FLOAT_EQ(tw.world.time().timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(tw.world.time().fixedDeltaTime(), 0.02f);
  // The target must return to 1 as well as the scale; a leftover slow-motion target would pull the
  // next match down again from its first frames.
  EXPECT_FLOAT_EQ(gc.nextTimeScale, 1.0f);
  EXPECT_EQ(tw.world.pendingStepCount(), 0u) << "the view's scheduled steps do not run after it closed";

  // The next match runs at full speed from its first frame.
  scene.Open();
  tw.RunFor(0.5);
  EXPECT_FLOAT_EQ(tw.world.time().timeScale(), 1.0f);
}

}  // namespace
}  // namespace zf::test
