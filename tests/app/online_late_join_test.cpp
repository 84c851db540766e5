// A user who joins a room whose match is under way plays the rest of it: headless games against
// the real room server of this source tree. The creator and a joiner start a short match; once
// the server says it runs, a third game joins by the code. It enters the match at once on the
// side with room, with the room's clock under way and the score as it is, plays (the others hear
// its avatar), and reaches the same result as the others, with every goal of the match in its
// report, those decided before it came too (the result carries them). It needs the built server
// (server/rooms/dist/main.js), Node, and a game built with its room client; without any of them
// it is skipped and says which is missing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "support/headless_games.h"
#include "support/loopback.h"

namespace {

namespace fs = std::filesystem;
using zf::test::Child;
using zf::test::LastJson;
using zf::test::Spawn;

constexpr int kMatchSeconds = 30;

bool Contains(const nlohmann::json& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

TEST(OnlineLateJoin, AUserWhoJoinsAMatchUnderWayPlaysTheRestOfItAndGetsEveryGoal) {
  const fs::path dir = fs::temp_directory_path() / ("zf-late-join-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string game = ZF_GAME_BINARY;
  if (const std::string why = zf::test::OnlineSkipReason(dir, game); !why.empty()) GTEST_SKIP() << why;
  zf::test::RoomServerChild server = zf::test::StartRoomServer(dir, kMatchSeconds);
  Child& rooms = server.child;
  ASSERT_FALSE(server.endpoint.empty()) << rooms.Read(rooms.err);
  const std::string endpoint = server.endpoint;

  // Users only: the late joiner takes an empty seat, not a bot's.
  Child creator = Spawn({game, "--headless", "--json", "--online", "create", "--team", "Red", "--team-mode", "3v3",
                         "--room-size", "2", "--bots", "off", "--room-server", endpoint},
                        dir, "creator");
  const std::string code = zf::test::WaitForInviteCode(creator);
  ASSERT_FALSE(code.empty()) << creator.Read(creator.err);
  Child joiner =
      Spawn({game, "--headless", "--json", "--online", "join", code, "--team", "Blue", "--room-server", endpoint}, dir,
            "joiner");
  // The room server's own word that the match runs; the late user joins after it, and after the
  // match's first goal when one comes in its first half (its report must then still list it).
  bool started = false;
  for (int i = 0; i < 600 && !started; ++i) {
    started = rooms.Read(rooms.out).find("match starts") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(started) << rooms.Read(rooms.out);
  for (int i = 0; i < kMatchSeconds * 5 && rooms.Read(rooms.out).find("goal for") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Child late = Spawn({game, "--headless", "--json", "--online", "join", code, "--room-server", endpoint}, dir, "late");

  const int budget = kMatchSeconds + 90;
  EXPECT_EQ(late.Wait(budget), 0) << late.Read(late.err);
  EXPECT_EQ(creator.Wait(budget), 0) << creator.Read(creator.err);
  EXPECT_EQ(joiner.Wait(budget), 0) << joiner.Read(joiner.err);
  rooms.Stop();

  const nlohmann::json a = LastJson(creator), b = LastJson(joiner), c = LastJson(late);
  ASSERT_TRUE(a.is_object() && b.is_object() && c.is_object());
  for (const nlohmann::json* r : {&a, &b, &c}) {
    EXPECT_TRUE((*r)["reached_result"]) << *r;
    EXPECT_EQ((*r)["menu_message"], "") << *r;
  }
  const std::string lateId = c["session_id"];
  // It came into the match under way (in its countdown or later: it took the room's clock as it
  // was) and played less of it than the others, to the end.
  ASSERT_TRUE(c.contains("clock_left_at_start")) << c;
  EXPECT_LE(c["clock_left_at_start"].get<int>(), kMatchSeconds);
  EXPECT_GT(c["clock_left_at_start"].get<int>(), 0);
  EXPECT_LT(c["game_seconds"].get<double>(), a["game_seconds"].get<double>());
  // On the side with room: Red and Blue had one each, and a newcomer takes Red on a tie.
  bool seated = false;
  for (const nlohmann::json& row : c["result_rows"]) {
    const std::string line = row;
    if (line.find(lateId) != std::string::npos) seated = line.find("\tRed\t") != std::string::npos;
  }
  EXPECT_TRUE(seated) << c["result_rows"];
  // It played: its avatar sent snapshots, and both others heard it.
  EXPECT_GT(c["traffic"]["sent_by_type"]["p"]["frames"].get<int>(), 0) << c["traffic"];
  for (const nlohmann::json* r : {&a, &b}) EXPECT_TRUE((*r)["remote_last_heard"].contains(lateId)) << *r;
  // The same result everywhere, and every goal of the match in every report: the result carries
  // the goals decided before the late user came.
  for (const nlohmann::json* r : {&b, &c}) {
    EXPECT_EQ((*r)["result_rows"], a["result_rows"]);
    EXPECT_EQ((*r)["red_score"], a["red_score"]);
    EXPECT_EQ((*r)["blue_score"], a["blue_score"]);
    EXPECT_EQ((*r)["goals"], a["goals"]);
  }
  EXPECT_EQ(a["result_rows"].size(), 3u);
  EXPECT_EQ(a["goals"].size(), a["red_score"].get<int>() + a["blue_score"].get<int>());
  EXPECT_LE(c["goal_verdicts_seen"].get<int>(), a["goal_verdicts_seen"].get<int>());
  EXPECT_FALSE(Contains(a["shown_away"], lateId)) << a["shown_away"];
  if (HasFailure())
    std::cerr << "the games' and the room server's output is kept in " << dir << "\n";
  else
    fs::remove_all(dir);
}

}  // namespace
