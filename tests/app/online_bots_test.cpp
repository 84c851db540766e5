// Two friends play a full five-a-side online: a 5v5 room with one user a side, against the real
// room server of this source tree, fills its eight empty seats with bots. The creator's game
// plays them, the joiner's shows them from their snapshots in the same places (within the
// interpolation's delay), every goal counts once on both, and when the creator's game goes for
// good the joiner's takes the bots over from where they stood and plays the match to its end.
// It needs the built server (server/rooms/dist/main.js), Node, and a game with its room client;
// without any of them it is skipped and says which is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/headless_games.h"
#include "support/loopback.h"

namespace {

namespace fs = std::filesystem;
using zf::test::Child;
using zf::test::InviteCode;
using zf::test::LastJson;
using zf::test::Spawn;

constexpr int kMatchSeconds = 36;
/// Game seconds into the match at which the creator's connection goes for good.
constexpr const char* kCreatorGoneAt = "20";
/// How far in the past a game shows another's avatars (vocabulary motion, seconds).
constexpr double kShownBehind = 0.1;
constexpr const char* kBotPrefix = "bot:";

bool IsBot(const std::string& id) { return id.rfind(kBotPrefix, 0) == 0; }

using Track = std::vector<std::array<double, 4>>;

/// The place on `track` at steady time `t` (linear between samples); none outside it.
std::optional<std::pair<double, double>> PlaceAt(const Track& track, double t) {
  for (size_t k = 1; k < track.size(); ++k) {
    const auto& a = track[k - 1];
    const auto& b = track[k];
    if (a[0] <= t && t <= b[0]) {
      const double f = b[0] > a[0] ? (t - a[0]) / (b[0] - a[0]) : 0.0;
      return std::pair{a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
    }
  }
  return std::nullopt;
}

/// Distances between where `shown` showed each bot and where `played` (the game playing it) had
/// it `kShownBehind` earlier, over the samples where `played` played it.
std::vector<double> Errors(const nlohmann::json& shown, const nlohmann::json& played) {
  std::vector<double> out;
  for (const auto& [id, list] : shown["bots"]["tracks"].items()) {
    if (!played["bots"]["tracks"].contains(id)) continue;
    Track truth;
    for (const auto& s : played["bots"]["tracks"][id])
      if (s[3].get<double>() > 0.5) truth.push_back({s[0], s[1], s[2], s[3]});
    for (const auto& s : list) {
      if (s[3].get<double>() > 0.5) continue;  // played there, not shown
      const auto at = PlaceAt(truth, s[0].get<double>() - kShownBehind);
      if (at) out.push_back(std::hypot(s[1].get<double>() - at->first, s[2].get<double>() - at->second));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

double Quantile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
}

TEST(OnlineBots, AOneAgainstOneRoomPlaysFiveASideWithBotsThatBothGamesSeeAndThatChangeHandsWithTheAuthor) {
  const fs::path dir = fs::temp_directory_path() / ("zf-online-bots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string game = ZF_GAME_BINARY;
  if (const std::string why = zf::test::OnlineSkipReason(dir, game); !why.empty()) GTEST_SKIP() << why;
  zf::test::RoomServerChild server = zf::test::StartRoomServer(dir, kMatchSeconds);
  Child& rooms = server.child;
  ASSERT_FALSE(server.endpoint.empty()) << rooms.Read(rooms.err);
  const std::string endpoint = server.endpoint;

  // The creator's game goes for good 20 s in (its connection cut, no reconnection).
  Child creator = Spawn({game, "--headless", "--json", "--online", "create", "--team", "Red", "--team-mode", "5v5",
                         "--drop-at", kCreatorGoneAt, "--reconnect-window", "0", "--room-server", endpoint},
                        dir, "creator");
  const std::string code = zf::test::WaitForInviteCode(creator);
  ASSERT_FALSE(code.empty()) << creator.Read(creator.err);
  Child joiner =
      Spawn({game, "--headless", "--json", "--online", "join", code, "--team", "Blue", "--room-server", endpoint}, dir,
            "joiner");
  const int budget = kMatchSeconds + 90;
  EXPECT_EQ(creator.Wait(budget), 1) << creator.Read(creator.err);
  EXPECT_EQ(joiner.Wait(budget), 0) << joiner.Read(joiner.err);
  rooms.Stop();
  const nlohmann::json a = LastJson(creator), b = LastJson(joiner);
  ASSERT_TRUE(a.is_object() && b.is_object()) << creator.Read(creator.out) << joiner.Read(joiner.out);
  ASSERT_TRUE(b["reached_result"]) << joiner.Read(joiner.err);

  // Five a side: the two users and eight bots; once the creator's seat is free, a ninth bot.
  int botRows = 0;
  for (const auto& row : b["result_rows"]) botRows += row.get<std::string>().find("\tbot:") != std::string::npos;
  EXPECT_EQ(b["result_rows"].size(), 10u) << b["result_rows"];
  EXPECT_GE(botRows, 8) << b["result_rows"];
  EXPECT_EQ(a["bots"]["tracks"].size(), 8u);
  EXPECT_EQ(b["bots"]["tracks"].size(), static_cast<size_t>(botRows));

  // The creator's game played the bots until it went; then the joiner's played all eight.
  EXPECT_GT(a["bots"]["played_from_seconds"].get<double>(), 0.0);
  const double handOver = b["bots"]["played_from_seconds"].get<double>();
  EXPECT_GT(handOver, a["bots"]["played_from_seconds"].get<double>()) << "the joiner took the bots over";
  EXPECT_EQ(b["bots"]["played_at_end"], botRows);

  // Before the hand-over the joiner showed each bot where the creator's game had it a moment
  // before (the interpolation's delay): the error of a snapshot's age and the network's, not
  // of bots that stand, run elsewhere or jump.
  const std::vector<double> errors = Errors(b, a);
  ASSERT_GT(errors.size(), 500u) << "the joiner showed the creator's bots";
  double sum = 0.0;
  for (double e : errors) sum += e;
  const double mean = sum / static_cast<double>(errors.size());
  std::cout << "bot position error on the joiner's game: mean " << mean << ", p50 " << Quantile(errors, 0.5) << ", p99 "
            << Quantile(errors, 0.99) << " units over " << errors.size() << " samples\n";
  EXPECT_LT(Quantile(errors, 0.5), 1.0);
  EXPECT_LT(Quantile(errors, 0.9), 3.0);

  // The bots ran, and the hand-over moved none of them by a jump: between two samples of the
  // joiner's (a tenth of a second or less apart) no bot moves farther than a sprint takes it
  // plus the step of a snapshot's worth of catching up.
  for (const auto& [id, list] : b["bots"]["tracks"].items()) {
    double travelled = 0.0, largestAroundHandOver = 0.0;
    for (size_t k = 1; k < list.size(); ++k) {
      const double step = std::hypot(list[k][1].get<double>() - list[k - 1][1].get<double>(),
                                     list[k][2].get<double>() - list[k - 1][2].get<double>());
      travelled += step;
      if (std::abs(list[k][0].get<double>() - handOver) < 1.0)
        largestAroundHandOver = std::max(largestAroundHandOver, step);
    }
    EXPECT_GT(travelled, 3.0) << id << " stood still";
    EXPECT_LT(largestAroundHandOver, 4.0) << id << " jumped when the joiner took it over";
  }

  // The bots played the ball, and every goal counted once: the joiner's goal list is the score,
  // and the goals both games saw before the creator went are the same.
  bool botHeld = false;
  for (const auto& id : b["ball_holders"]) botHeld = botHeld || IsBot(id.get<std::string>());
  EXPECT_TRUE(botHeld) << b["ball_holders"];
  EXPECT_EQ(b["goals"].size(), b["red_score"].get<size_t>() + b["blue_score"].get<size_t>());
  ASSERT_LE(a["goals"].size(), b["goals"].size());
  for (size_t k = 0; k < a["goals"].size(); ++k) EXPECT_EQ(a["goals"][k], b["goals"][k]);

  if (HasFailure())
    std::cerr << "the games' and the room server's output is kept in " << dir << "\n";
  else
    fs::remove_all(dir);
}

}  // namespace
