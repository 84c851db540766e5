// Headless games play a short online match through the real room server of this source tree:
// the two that stay to the end see the same goals, the same final score and the same result
// rows, and each client's goal claims became one goal each. One of them loses its connection
// mid-match and takes its seat back; a third loses its connection for good, is sent back to
// the menu with "Disconnected from server!", and the others play on. It needs the built server
// (server/rooms/dist/main.js), Node, and a game built with its room client; without any of
// them it is skipped and says which is missing.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_games.h"
#include "support/loopback.h"

namespace {

namespace fs = std::filesystem;

/// The room server's match length: a short match.
constexpr int kMatchSeconds = 40;
/// Game seconds into the match at which the leaver's connection is cut (its client does not
/// reconnect; the server frees its seat 20 s later, well before the end) and at which the
/// joiner's is cut (its client takes the seat back).
constexpr const char* kLeaverDropAt = "4";
constexpr const char* kJoinerDropAt = "14";
/// The joiner must be heard again at most this long before the end.
constexpr double kHeardBeforeEndSeconds = 3.0;

using zf::test::Child;
using zf::test::InviteCode;
using zf::test::LastJson;
using zf::test::Spawn;

TEST(OnlineMatch, ClientsPlayAShortMatchThroughDropsAndAgreeOnEveryGoalAndTheResult) {
  const fs::path dir = fs::temp_directory_path() / ("zf-online-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string game = ZF_GAME_BINARY;
  if (const std::string why = zf::test::OnlineSkipReason(dir, game); !why.empty()) GTEST_SKIP() << why;
  zf::test::RoomServerChild server = zf::test::StartRoomServer(dir, kMatchSeconds);
  Child& rooms = server.child;
  ASSERT_FALSE(server.endpoint.empty()) << rooms.Read(rooms.err);
  const std::string endpoint = server.endpoint;

  // Users only: the seats the leaver frees stay empty.
  Child creator = Spawn({game, "--headless", "--json", "--online", "create", "--team", "Red", "--room-size", "3",
                         "--bots", "off", "--room-server", endpoint},
                        dir, "creator");
  const std::string code = zf::test::WaitForInviteCode(creator);
  ASSERT_FALSE(code.empty()) << creator.Read(creator.err);
  Child joiner = Spawn({game, "--headless", "--json", "--online", "join", code, "--team", "Blue", "--drop-at",
                        kJoinerDropAt, "--room-server", endpoint},
                       dir, "joiner");
  Child leaver = Spawn({game, "--headless", "--json", "--online", "join", code, "--team", "Red", "--drop-at",
                        kLeaverDropAt, "--reconnect-window", "0", "--room-server", endpoint},
                       dir, "leaver");

  const int budget = kMatchSeconds + 90;
  EXPECT_EQ(leaver.Wait(budget), 1) << leaver.Read(leaver.err);
  EXPECT_EQ(creator.Wait(budget), 0) << creator.Read(creator.err);
  EXPECT_EQ(joiner.Wait(budget), 0) << joiner.Read(joiner.err);
  rooms.Stop();

  const nlohmann::json a = LastJson(creator), b = LastJson(joiner), c = LastJson(leaver);
  ASSERT_TRUE(a.is_object() && b.is_object() && c.is_object());

  // The drop that could not be restored: back to the menu with the message, no result.
  EXPECT_TRUE(c["dropped"]);
  EXPECT_EQ(c["menu_message"], "Disconnected from server!");
  EXPECT_FALSE(c["reached_result"]);
  EXPECT_TRUE(c["returned_to_menu"]);
  // The restored drop went unnoticed by its user, and its avatar played on at the others.
  EXPECT_TRUE(b["dropped"]);
  EXPECT_EQ(b["traffic"]["reconnections"], 1) << joiner.Read(joiner.err);
  for (const Child* g : {&creator, &joiner}) {
    const nlohmann::json r = LastJson(*g);
    EXPECT_EQ(r["menu_message"], "") << g->Read(g->err);
    EXPECT_TRUE(r["reached_result"]) << g->Read(g->err);
  }
  const std::string joinerId = b["session_id"], leaverId = c["session_id"];
  ASSERT_TRUE(a["remote_last_heard"].contains(joinerId));
  EXPECT_GE(a["remote_last_heard"][joinerId].get<double>(),
            a["traffic"]["seconds"].get<double>() - kHeardBeforeEndSeconds)
      << "the joiner's avatar moved again after its drop";
  ASSERT_TRUE(a["remote_last_heard"].contains(leaverId));
  EXPECT_LT(a["remote_last_heard"][leaverId].get<double>(), b["dropped_at_wall_seconds"].get<double>())
      << "nothing was heard of the leaver after its drop";
  // Both drops were shown on the creator's game as away (out of play), and the joiner was back
  // by the result.
  const auto contains = [](const nlohmann::json& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  EXPECT_TRUE(contains(a["shown_away"], joinerId)) << a["shown_away"];
  EXPECT_TRUE(contains(a["shown_away"], leaverId)) << a["shown_away"];
  EXPECT_FALSE(contains(a["away_at_result"], joinerId)) << "the joiner came back";
  // Every game is a "Guest": the notices name all three, yet only the users who dropped went away.
  EXPECT_EQ(a["shown_away"].size(), 2u) << a["shown_away"];
  EXPECT_FALSE(contains(b["shown_away"], a["session_id"])) << b["shown_away"];
  EXPECT_EQ(a["red_score"], b["red_score"]);
  EXPECT_EQ(a["blue_score"], b["blue_score"]);
  EXPECT_EQ(a["result_rows"], b["result_rows"]);
  EXPECT_EQ(a["result_rows"].size(), 2u) << "the leaver's seat was freed before the end";
  // The goals are the room's verdicts: the same scorers, own goals and times on both games, the
  // times on the room's clock of this short match.
  EXPECT_EQ(a["goals"], b["goals"]) << "both clients saw the same goals";
  EXPECT_EQ(a["goals"].size(), a["red_score"].get<int>() + a["blue_score"].get<int>()) << "each claim became one goal";
  for (const nlohmann::json& g : a["goals"]) {
    EXPECT_GE(g["game_time"].get<double>(), 0.0);
    EXPECT_LE(g["game_time"].get<double>(), kMatchSeconds);
    EXPECT_EQ(g["own_goal"], g["scorer"] != "nobody" && g["scorer_team"] != g["side"]) << g;
  }
  // Possession is each game's own view of the holder: left out online.
  for (const nlohmann::json* r : {&a, &b})
    for (const char* side : {"red", "blue"}) EXPECT_FALSE((*r)[side].contains("possession_percent")) << *r;
  // Ownership changed hands between the clients: each saw both session ids hold the ball.
  for (const nlohmann::json* r : {&a, &b}) {
    const auto& holders = (*r)["ball_holders"];
    EXPECT_NE(std::find(holders.begin(), holders.end(), a["session_id"]), holders.end());
    EXPECT_NE(std::find(holders.begin(), holders.end(), b["session_id"]), holders.end());
  }
  if (HasFailure())
    std::cerr << "the games' and the room server's output is kept in " << dir << "\n";
  else
    fs::remove_all(dir);
}

}  // namespace
