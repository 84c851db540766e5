// Bot-match results the service can believe: a least real length from the recorded start and a
// most goals a minute; refused results earn nothing, are logged and counted, and never reach
// the leaderboard.

#include <gmock/gmock.h>

#include <thread>

#include "backend.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

using ::testing::HasSubstr;

TEST(PlausibleResultTest, LimitsAtTheirEdges) {
  struct Case {
    int64_t seconds;
    int red, blue;
    int64_t least;
    double perMinute;
    std::string_view doubt;
  };
  const Case cases[] = {
      {240, 1, 2, 240, 6, ""},
      {239, 1, 2, 240, 6, "too_short"},
      {-5, 0, 0, 0, 6, "too_short"},  // a start in the future (clock moved back) is no match either
      {240, 12, 12, 240, 6, ""},      // 24 goals in four minutes: the most believed
      {240, 0, 25, 240, 6, "too_many_goals"},
      {300, 0, 30, 240, 6, ""},  // a longer match (paused) may hold more
      {0, 0, 20, 0, 6, "too_many_goals"},
      {0, 0, 20, 0, 0, ""},  // both checks off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.red) + ":" + std::to_string(c.blue));
    EXPECT_EQ(server::ImplausibleResult(c.seconds, c.red, c.blue, c.least, c.perMinute), c.doubt);
  }
}

class ResultsTest : public ServiceTest {
 protected:
  // Tests may lower the least length; two seconds and a goal a second keep this one short.
  ResultsTest() { extraArgs = {"--least-match-seconds", "2", "--max-goals-per-minute", "60"}; }
};

TEST_P(ResultsTest, ImplausibleResultsEarnNothingAndAreCounted) {
  const std::string session = Account("quick").session;
  const auto started = std::chrono::steady_clock::now();
  const std::string early = client->Must(api::START_BOT_MATCH, api::StartBotMatchBody("quick")).match_id;
  const std::string fair = client->Must(api::START_BOT_MATCH, api::StartBotMatchBody("quick")).match_id;
  const std::string wild = client->Must(api::START_BOT_MATCH, api::StartBotMatchBody("quick")).match_id;

  const auto tooSoon = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("quick", early, 0, 3, 3));
  EXPECT_EQ(tooSoon.success, "false");
  EXPECT_EQ(tooSoon.coins, 0);

  // The matches' real length is what is checked: let it pass the least length (whole seconds on
  // the service's clock, so one more).
  std::this_thread::sleep_until(started + std::chrono::milliseconds(3200));
  const auto believed = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("quick", fair, 1, 2, 2));
  EXPECT_EQ(believed.success, "true");
  EXPECT_GT(believed.coins, 0);
  const auto flood = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("quick", wild, 0, 20, 20));
  EXPECT_EQ(flood.success, "false") << "20 goals in about three seconds";
  const auto again = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("quick", early, 0, 1, 1));
  EXPECT_EQ(again.success, "false") << "a refused match is closed, not open for another try";

  // Only the believed match counts: rewards, goals, games, the leaderboard and today's menu.
  const ProfileData p = Account("quick");
  EXPECT_EQ(p.goals, 2);
  EXPECT_EQ(p.games_played, 1);
  EXPECT_EQ(p.coins, believed.coins);
  const auto board = client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(session));
  ASSERT_EQ(board.leaderboard.size(), 1u);
  EXPECT_EQ(board.leaderboard[0].goals, 2);
  EXPECT_EQ(client->Must(api::GET_MENU, api::GetMenuBody("quick")).games_played, "1");

  const auto counted = QueryDb(url, "SELECT reason, SUM(count) FROM refused_results GROUP BY reason ORDER BY reason");
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].text(0), "too_many_goals");
  EXPECT_EQ(counted[0].integer(1), 1);
  EXPECT_EQ(counted[1].text(0), "too_short");
  EXPECT_EQ(counted[1].integer(1), 1);
  EXPECT_THAT(server->Log(), HasSubstr("end_bot_match refused (too_short)"));
  EXPECT_THAT(server->Log(), HasSubstr("end_bot_match refused (too_many_goals)"));
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultsTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

}  // namespace
}  // namespace zf::test
