// The game itself against the service: a headless bot match records its result, with the
// rewards the service computed, on the device's account.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "backend.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

// The real game binary plays one headless match against the service, whose address it gets through
// its environment. The final score is read from the game's output and compared with the single
// match row in the database. The reward is then recomputed from that score and must equal the
// coins on both the match and the account.
class GameAgainstServiceTest : public ServiceTest {};

TEST_P(GameAgainstServiceTest, AHeadlessBotMatchIsRecordedWithTheServicesRewards) {
  const std::string command = "ZANFARA_BACKEND_URL=http://127.0.0.1:" + std::to_string(server->backendPort()) +
                              "/ timeout 120 " ZF_GAME_BIN " --headless --game-time 20 --seed 3 2>&1";
  std::string report;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) report.append(buf, n);
  // A crash, an error exit or the 120-second timeout each gives a nonzero status here, and the
  // report then shows the game's output, errors included.
  ASSERT_EQ(::pclose(pipe), 0) << report;

  std::smatch score;
  ASSERT_TRUE(std::regex_search(report, score, std::regex("Red (\\d+) - (\\d+) Blue\\s*$"))) << report;
  const int red = std::stoi(score[1]);
  const int blue = std::stoi(score[2]);

  const auto rows = QueryDb(url, "SELECT red_score, blue_score, goals, coins, ended_at FROM matches");
  ASSERT_EQ(rows.size(), 1u) << "one match started\n" << server->Log();
  EXPECT_GT(rows[0].integer(4), 0) << "and ended";
  EXPECT_EQ(rows[0].integer(0), red);
  EXPECT_EQ(rows[0].integer(1), blue);
  // The printed score has only team totals, so the user's own goals are taken from the stored row.
  const auto reward = server::MatchRewards::For(red, blue, static_cast<int>(rows[0].integer(2)));
  EXPECT_EQ(rows[0].integer(3), reward.coins);
  const auto account = QueryDb(url, "SELECT coins, games_played FROM accounts");
  ASSERT_EQ(account.size(), 1u);
  // The account is new, so its whole balance is this one reward.
  EXPECT_EQ(account[0].integer(0), reward.coins);
  EXPECT_EQ(account[0].integer(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, GameAgainstServiceTest, ::testing::Values("sqlite"), DatabaseName);

}  // namespace
}  // namespace zf::test
