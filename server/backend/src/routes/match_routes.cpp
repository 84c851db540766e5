// The bot-match routes: a match opened with an id bound to the device, and its end recorded once
// with the rewards the service computes.

#include <spdlog/spdlog.h>

#include <algorithm>

#include "routes/route_support.h"

#include "backend/api_routes.h"

namespace zf::server {

using namespace routes;

namespace {
constexpr size_t kMatchIdBytes = 16;  // 128 bits
}  // namespace

HttpReply Backend::StartBotMatch(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string mode = in.Text("game_mode", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  if (mode != api::BOT_MATCH_GAME_MODE) return RecordRefusal(MatchSession{"false", ""}, "Unknown game mode.");
  auto c = pool_.Borrow();
  // The account is looked up before the write, so the write holds the writer only for the
  // insert (an account's id never changes).
  std::optional<Account> known;
  {
    Transaction read(*c, false);
    known = ByDevice(*c, deviceId);
    read.Commit();
  }
  Transaction tx(*c, true);
  // A match may start before the device's first account call has been answered (or when it
  // failed); the match still counts, on the guest account the device gets.
  const Account account = known ? *known : EnsureAccount(*c, deviceId);
  MatchSession session{"true", RandomToken(kMatchIdBytes)};
  c->Query("INSERT INTO matches (id, account_id, started_at) VALUES ($1, $2, $3)",
           {session.match_id, account.id, Now()});
  tx.Commit();
  return RecordReply(session);
}

HttpReply Backend::EndBotMatch(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string mode = in.Text("game_mode", kMaxDeviceTextBytes);
  const std::string matchId = in.Text("match_id", kMaxIdBytes);
  const int red = static_cast<int>(in.Number("red_score", 0, kMaxScore));
  const int blue = static_cast<int>(in.Number("blue_score", 0, kMaxScore));
  const int goals = static_cast<int>(in.Number("goals", 0, kMaxScore));
  if (!in.ok()) return Refusal(in.error(), 400);
  MatchResult refused{"false", matchId, 0, 0};
  if (mode != api::BOT_MATCH_GAME_MODE) return RecordRefusal(refused, "Unknown game mode.");
  if (matchId.empty()) return RecordRefusal(refused, "This match was never registered, so it earns nothing.");

  auto c = pool_.Borrow();
  // What only a read needs comes before the write: the account (its id never changes) and the
  // match's start (never changes either). The write below ends the match only if it is still
  // open, so a concurrent end is still counted once.
  std::optional<Account> account;
  std::vector<Row> known;
  {
    Transaction read(*c, false);
    account = ByDevice(*c, deviceId);
    if (account)
      known = c->Query("SELECT started_at, ended_at FROM matches WHERE id = $1 AND account_id = $2",
                       {matchId, account->id});
    read.Commit();
  }
  if (!account) return RecordRefusal(refused, kNoAccount);
  if (known.empty()) return RecordRefusal(refused, "Unknown match.");
  if (known[0].integer(1) != 0) return RecordRefusal(refused, "This match is already recorded.");
  Transaction tx(*c, true);
  const int64_t now = Now();
  const int64_t startedAt = known[0].integer(0);
  // Only results that a real match could give count; the rest close the match with nothing.
  const std::string_view doubt =
      ImplausibleResult(now - startedAt, red, blue, settings_.leastMatchSeconds, settings_.maxGoalsPerMinute);
  const MatchRewards reward = doubt.empty() ? MatchRewards::For(red, blue, goals) : MatchRewards{};
  // Only the first end of a match of this device's own counts.
  const auto ended = c->Query(
      "UPDATE matches SET ended_at = $1, red_score = $2, blue_score = $3, goals = $4, coins = $5, xp = $6, refused = "
      "$7 "
      "WHERE id = $8 AND account_id = $9 AND ended_at = 0 RETURNING started_at",
      {now, red, blue, reward.goals, reward.coins, reward.xp, doubt, matchId, account->id});
  if (ended.empty()) return RecordRefusal(refused, "This match is already recorded.");
  if (!doubt.empty()) {
    c->Query(
        "INSERT INTO refused_results (day, reason, count) VALUES ($1, $2, 1) "
        "ON CONFLICT (day, reason) DO UPDATE SET count = refused_results.count + 1",
        {now / kSecondsPerDay, doubt});
    tx.Commit();
    spdlog::warn("end_bot_match refused ({}): {}:{} after {} s of real time", doubt, red, blue, now - startedAt);
    return RecordRefusal(refused, "This result does not fit a real match, so it earns nothing.");
  }
  const int64_t seconds = std::clamp<int64_t>(now - ended[0].integer(0), 0, MatchRewards::kMaxMatchSeconds);
  // The new total comes from the row itself: another process may have added goals meanwhile.
  const int64_t total =
      c->Query(
           "UPDATE accounts SET coins = coins + $1, experience = experience + $2, goals = goals + $3, "
           "games_played = games_played + 1, seconds_played = seconds_played + $4 WHERE id = $5 "
           "RETURNING goals",
           {reward.coins, reward.xp, reward.goals, seconds, account->id})
          .at(0)
          .integer(0);
  if (reward.goals > 0) {
    CountGoals(*c, total - reward.goals, -1);
    CountGoals(*c, total, 1);
  }
  tx.Commit();
  return RecordReply(MatchResult{"true", matchId, reward.coins, reward.xp});
}

}  // namespace zf::server
