// The two backend calls that open and close a bot match, and their failure paths. The record
// listens to the match's start and result announcements.

#include <gtest/gtest.h>

#include "match/match_scene.h"
#include "platform/device.h"
#include "runtime/net/fake_http_client.h"

namespace zf::test {
namespace {

// Each test runs a bot-less match scene against a fake HTTP client. The client keeps the requests
// in the order they were sent, so a test answers one by its index and then steps the world before
// it looks at the log, the record or the texts.
class BotMatchBackend : public ::testing::Test {
 protected:
  BotMatchBackend() : tw(3, std::make_unique<FakeHttpClient>()), scene(tw.world, {.bots = false}) {}

  // The unchecked cast holds because the constructor hands the world a FakeHttpClient; a fixture
  // built with another client would break it.
  FakeHttpClient& http() { return static_cast<FakeHttpClient&>(*tw.services.http); }
  std::string DeviceId() { return tw.world.services().device->deviceUniqueIdentifier(); }
  GameController& gc() { return *scene.controller; }
  BotMatchRecorder& record() { return *scene.botMatches; }

  // The order of these members matters: the scene is built on tw.world, so tw has to be
  // constructed before it and destroyed after it.
  TestWorld tw;
  MatchScene scene;
  LogCapture log;
};

TEST_F(BotMatchBackend, OpeningRegistersTheMatchAndKeepsItsId) {
  scene.Open();
  ASSERT_EQ(http().requestCount(), 1u);
  const FakeHttpRequest& request = http().request(0);
  EXPECT_TRUE(request.url.ends_with("?request=start_bot_match")) << request.url;
  // The body is compared as whole text, so the order of the keys and the lack of spaces count as
  // well as the values.
  EXPECT_EQ(request.body, "{\"device_id\":\"" + DeviceId() + "\",\"game_mode\":\"bot_match\"}");
  EXPECT_EQ(request.Header("Content-Type"), "application/json");

  http().Respond(0, 200, R"({"success":true,"match_id":"m-17"})");
  tw.Step();
  EXPECT_TRUE(log.Contains("Match started: m-17"));
  EXPECT_EQ(record().matchId, "m-17");
}

// A server error leaves the id empty and does not hold up play. Of the four ticks, three take the
// countdown from 3 to 0 and the fourth takes one second off the clock, which leaves 239.
TEST_F(BotMatchBackend, AFailedOpeningIsLoggedAndTheMatchIsPlayedAnyway) {
  scene.Open();
  http().Respond(0, 500, "oops");
  tw.Step();
  EXPECT_TRUE(log.Contains("Error getting match details: HTTP 500"));
  EXPECT_EQ(record().matchId, "");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(StepToNextTick(tw, gc()));
  EXPECT_EQ(gc().countDown, 0);
  EXPECT_EQ(gc().gameTime, 239);
}

// The opening fails without any HTTP status here, so the closing has no id to send and must go out
// with an empty one.
TEST_F(BotMatchBackend, ClosingSendsTheScoresAsQuotedNumbersAndShowsCoinsAndExperience) {
  scene.Open();
  http().Fail(0, "Could not connect");
  tw.Step();
  EXPECT_TRUE(log.Contains("Error getting match details: Could not connect"));

  gc().redScore = 3;
  gc().blueScore = 12;
  scene.you->goals = 2;
  gc().ShowResult();
  ASSERT_EQ(http().requestCount(), 2u);
  EXPECT_TRUE(http().last().url.ends_with("?request=end_bot_match"));
  // The goals are the user's own (2), not the team's 12, and the scores travel as JSON strings.
  EXPECT_EQ(http().last().body, "{\"device_id\":\"" + DeviceId() +
                                    "\",\"game_mode\":\"bot_match\",\"match_id\":\"\",\"red_score\":\"3\","
                                    "\"blue_score\":\"12\",\"goals\":\"2\"}");

  // Here success is the text "1" where the other answers use true; both have to be accepted.
  http().Respond(1, 200, R"({"success":"1","match_id":"m-9","coins":25,"xp":40})");
  tw.Step();
  EXPECT_TRUE(log.Contains("Match ended: m-9"));
  EXPECT_EQ(scene.coinText->text, "25");
  EXPECT_EQ(scene.xpText->text, "40");

  // A failed closing leaves the texts as they were.
  gc().ShowResult();
  // The status is 200, so it is the unreadable body that makes this closing fail. The check below
  // takes just the start of the message, because the rest is the parser's wording.
  http().Respond(2, 200, "{not json");
  tw.Step();
  EXPECT_TRUE(log.ContainsPrefix("Error getting match details: Failed to parse response: "));
  EXPECT_EQ(scene.coinText->text, "25");
  EXPECT_EQ(scene.xpText->text, "40");
}

TEST_F(BotMatchBackend, ANewMatchWhoseOpeningFailsNeverClosesUnderThePreviousMatchId) {
  scene.Open();
  http().Respond(0, 200, R"({"success":true,"match_id":"first"})");
  tw.Step();
  gc().ShowResult();
  http().Respond(1, 200, R"({"success":true,"match_id":"first","coins":1,"xp":1})");
  tw.Step();
  // The old id must really be in place here, otherwise the empty id at the end would prove
  // nothing.
  ASSERT_EQ(record().matchId, "first");

  scene.Close();
  scene.Open();
  // Requests so far: 0 opened the first match, 1 closed it, 2 opens the second.
  ASSERT_EQ(http().requestCount(), 3u);
  http().Fail(2, "timeout");
  tw.Step();
  gc().ShowResult();
  EXPECT_NE(http().last().body.find("\"match_id\":\"\""), std::string::npos) << http().last().body;
}

// A match played faster than the network answers (a headless match, a slow connection): the
// result comes before the opening's answer; the closing waits for it and goes out under its id.
TEST_F(BotMatchBackend, AResultBeforeTheOpeningsAnswerClosesUnderTheIdThatAnswerBrings) {
  scene.Open();
  gc().redScore = 2;
  gc().blueScore = 1;
  scene.you->goals = 1;
  gc().ShowResult();
  ASSERT_EQ(http().requestCount(), 1u) << "nothing to close under yet";

  http().Respond(0, 200, R"({"success":true,"match_id":"m-5"})");
  // The step that delivers the opening's answer also sends the waiting closing, with the scores
  // set before that answer came.
  tw.Step();
  ASSERT_EQ(http().requestCount(), 2u);
  EXPECT_TRUE(http().last().url.ends_with("?request=end_bot_match"));
  EXPECT_NE(http().last().body.find("\"match_id\":\"m-5\""), std::string::npos) << http().last().body;
  EXPECT_NE(http().last().body.find("\"red_score\":\"2\",\"blue_score\":\"1\",\"goals\":\"1\""), std::string::npos)
      << http().last().body;

  // An opening that fails still lets the waiting closing go, without an id, as before.
  scene.Close();
  scene.Open();
  gc().ShowResult();
  // The count stays at 3 (opening, closing, second opening) while the second closing waits; the
  // failure below raises it to 4.
  ASSERT_EQ(http().requestCount(), 3u);
  http().Fail(2, "timeout");
  tw.Step();
  ASSERT_EQ(http().requestCount(), 4u);
  EXPECT_NE(http().last().body.find("\"match_id\":\"\""), std::string::npos) << http().last().body;
}

// The answer to an earlier match's opening is not the current match's id.
TEST_F(BotMatchBackend, AnOlderOpeningsLateAnswerIsNotTheNewMatchsId) {
  // Both openings are still unanswered when the old one is answered first, so the record has to
  // tell them apart by more than the order of arrival.
  scene.Open();
  scene.Close();
  scene.Open();
  ASSERT_EQ(http().requestCount(), 2u);
  http().Respond(0, 200, R"({"success":true,"match_id":"old"})");
  tw.Step();
  EXPECT_EQ(record().matchId, "");
  http().Respond(1, 200, R"({"success":true,"match_id":"new"})");
  tw.Step();
  EXPECT_EQ(record().matchId, "new");
}

// The flag is set before Open because that is where a bot match sends its first request; with it,
// neither the opening nor the result sends anything.
TEST_F(BotMatchBackend, AnOnlineMatchIsLeftToTheRoomServer) {
  scene.settings->isMultiplayer = true;
  scene.Open();
  gc().ShowResult();
  EXPECT_EQ(http().requestCount(), 0u);
}

// The controller goes away while the opening is still waiting for its answer. The late answer must
// be dropped without touching the destroyed object, so its start line never reaches the log.
TEST_F(BotMatchBackend, AnAnswerArrivingAfterTheControllerIsGoneIsHarmless) {
  scene.Open();
  tw.world.Destroy(&scene.controller->gameObject());
  tw.Step();
  http().Respond(0, 200, R"({"success":true,"match_id":"late"})");
  tw.Step();
  EXPECT_FALSE(log.Contains("Match started: late"));
}

}  // namespace
}  // namespace zf::test
