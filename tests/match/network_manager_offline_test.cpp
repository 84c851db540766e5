// What offline play sees of the room session: no connection, harmless commands, and the
// disconnect that puts the ball and the clock back.

#include <gtest/gtest.h>

#include "match/match_scene.h"

namespace zf::test {
namespace {

// Disconnect is called on a session that never joined a room, so the reset of the ball, the clock
// and the countdown must not depend on an open connection.
TEST(RoomSessionOffline, DisconnectResetsTheBallAndZeroesTheClockAndCountdown) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false});
  scene.Open();
  tw.Step();
  GameObject& loading = tw.Create("Loading");
  scene.network->loadingEntity = &loading;
  // Freezing switches the ball's object off. Without this step the later check that the ball is
  // active would pass even if Disconnect left the ball alone.
  scene.ball->Freeze();
  ASSERT_FALSE(scene.ball->gameObject().activeSelf());

  // In the second round the loading object is already off and the ball already in place, while the
  // clock and countdown are set again. Disconnect therefore has to be repeatable.
  for (int twice = 0; twice < 2; ++twice) {
    scene.controller->gameTime = 120;
    scene.controller->countDown = 2;
    scene.network->Disconnect();
    EXPECT_EQ(scene.controller->gameTime, 0);
    EXPECT_EQ(scene.controller->countDown, 0);
    EXPECT_FALSE(scene.network->isConnected);
    EXPECT_FALSE(loading.activeSelf());
    EXPECT_TRUE(scene.ball->gameObject().activeSelf());
    EXPECT_EQ(scene.ball->transform().position(), Vector3(0.0f, 0.35f, 0.0f));
  }
}

TEST(RoomSessionOffline, RoomCommandsWithoutARoomAreLoggedAndEventsDropped) {
  TestWorld tw;
  LogCapture log;
  NetworkManager& network = tw.Create("Network").AddComponent<NetworkManager>();
  network.Rematch();
  EXPECT_TRUE(log.Contains("Room is null, cannot rematch."));
  network.DestroyRoom();
  EXPECT_TRUE(log.Contains("Destroying room..."));
  // Rematch and DestroyRoom do log, so the count is taken after them. The commands that follow
  // must leave it unchanged.
  const size_t lines = log.Lines().size();
  network.OnGoal(Side::Red, "s1");
  network.OnBallCatch(nullptr);
  network.OnTackle(nullptr);
  network.OnBallLeaveOwner();
  network.SetAnimationBool("Running", true);
  network.SetDribbleDirection(2);
  network.SetKeeperDirection(-1);
  EXPECT_EQ(log.Lines().size(), lines) << "event commands are dropped silently when not connected";
}

TEST(RoomSessionOffline, OfflineGoalsNeverGoToTheRoom) {
  TestWorld tw;
  LogCapture log;
  MatchScene scene(tw.world, {.bots = false});
  scene.Open();
  tw.Step();
  scene.ball->lastTouchedBy = scene.you;
  Rigidbody* body = scene.ball->gameObject().GetComponent<Rigidbody>();
  // The red net is the one on the positive x side, so a ball put at x = 25 counts for Blue. The
  // next step lets the match notice it.
  body->Teleport({25.0f, 0.3f, 0.0f});
  tw.Step();
  EXPECT_EQ(scene.controller->blueScore, 1);
  EXPECT_TRUE(log.Contains("Goal for Blue"));
}

TEST(RoomSessionOffline, AServerGoalWithAnUnknownScorerIsAnnouncedBySide) {
  TestWorld tw;
  MatchScene scene(tw.world, {.bots = false});
  scene.Open();
  tw.Step();
  GameController& gc = *scene.controller;
  // The side passed in is the one that scored, while goalNet names the net that was hit, so a goal
  // for Red sets it to Blue.
  gc.NetworkGoal(Side::Red, "");
  EXPECT_EQ(gc.goalNet, Side::Blue);
  EXPECT_EQ(gc.redScore, 0) << "the room state carries the scores";
  ASSERT_EQ(scene.notificationHolder->childCount(), 1);
  EXPECT_EQ(scene.notificationHolder->GetChild(0)->FindChild("Background/Text")->GetComponent<Text>()->text,
            "Red scored!");
  EXPECT_FALSE(gc.isGameActive);
  EXPECT_TRUE(scene.ball->gameObject().activeSelf()) << "online the ball is not frozen";

  // If this goal were accepted, goalNet would turn to Red and a second notice would appear. Both
  // stay as they were because the first goal ended active play.
  gc.NetworkGoal(Side::Blue, "");  // play is already paused
  EXPECT_EQ(gc.goalNet, Side::Blue);
  EXPECT_EQ(scene.notificationHolder->childCount(), 1);
}

}  // namespace
}  // namespace zf::test
