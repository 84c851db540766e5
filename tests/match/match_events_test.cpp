// The match controller's announcements over a whole offline match, in the order a listener
// sees them, and the listeners the game view hangs on them (the analytics, the result screen).

#include <gtest/gtest.h>

#include <vector>

#include "match/match_scene.h"
#include "rules/match_events.h"

namespace zf::test {
namespace {

using K = MatchEventKind;

TEST(MatchAnnouncements, AMatchIsAnnouncedFromItsStartThroughItsGoalsToItsResultAndClose) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false, .gameTime = 3});
  RecordingAnalytics analytics;
  std::vector<MatchEvent> seen;
  scene.events->Subscribe([&](const MatchEvent& e) { seen.push_back(e); });
  GameController& gc = *scene.controller;

  scene.Open();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, K::MatchStarted);
  EXPECT_EQ(seen[1].kind, K::KickOff);
  EXPECT_EQ(seen[1].team, gc.kickOffTeam);
  EXPECT_EQ(seen[2].kind, K::CountdownTick) << "the countdown's first number shows with the kick-off";
  EXPECT_EQ(analytics.Count("game:started"), 1);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StepToNextTick(tw, gc));
  std::vector<int> counts;
  for (const MatchEvent& e : seen)
    if (e.kind == K::CountdownTick) counts.push_back(e.countdown);
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0}));

  // The user (Blue) puts the ball into the own net: an own goal for Red, credited to the user.
  scene.ball->transform().SetPosition({-23.0f, 0.5f, 1.0f});
  gc.Goal(Side::Red, scene.you);
  const MatchEvent& own = seen.back();
  EXPECT_EQ(own.kind, K::OwnGoal);
  EXPECT_EQ(own.team, Side::Red);
  EXPECT_EQ(own.player.get(), &scene.you->gameObject());
  EXPECT_EQ(own.redScore, 1);
  EXPECT_EQ(own.blueScore, 0);
  EXPECT_FLOAT_EQ(own.position.x, -23.0f);
  EXPECT_FALSE(own.online);

  ASSERT_TRUE(tw.RunUntil([&] { return scene.resultEntity->activeSelf(); }, 12.0));
  std::vector<K> tail;
  for (const MatchEvent& e : seen)
    if (e.kind == K::GameOver || e.kind == K::Result || e.kind == K::KickOff) tail.push_back(e.kind);
  EXPECT_EQ(tail, (std::vector<K>{K::KickOff, K::KickOff, K::GameOver, K::Result}))
      << "kick-off, the one after the goal, then the end";
  EXPECT_EQ(seen.back().kind, K::Result);
  EXPECT_EQ(seen.back().redScore, 1);
  EXPECT_EQ(analytics.Count("game:ended"), 1);
  EXPECT_EQ(scene.result->redScoreResultText->text, "1") << "the result screen fills itself from the result";

  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].gameTime, seen[i - 1].gameTime);

  scene.Close();
  EXPECT_EQ(seen.back().kind, K::MatchClosed);
  const size_t closed = seen.size();
  scene.Close();
  EXPECT_EQ(seen.size(), closed) << "closed once";
}

}  // namespace
}  // namespace zf::test
