// The leaderboard routes: the top of the all-time goals list with the caller's place, and the
// change of that place since the last look.

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

namespace {
constexpr int kLeaderboardSize = 100;
}  // namespace

HttpReply Backend::CheckRankChange(BodyReader& in) {
  const std::string session = in.Text("session", kMaxIdBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  {
    // Most checks find the place unchanged: they only read.
    Transaction read(*c, false);
    const auto seen = BySession(*c, session);
    if (!seen) return RecordRefusal(RankDataResult{}, kBadSession);
    if (seen->checkedRank != 0 && seen->checkedRank == RankOf(*c, *seen)) {
      read.Commit();
      RankDataResult data;
      data.success = true;
      data.rankChange = "0";
      data.reason = 2;  // no change: nothing is shown
      return RecordReply(data);
    }
  }
  Transaction tx(*c, true);
  const auto account = BySession(*c, session);
  if (!account) return RecordRefusal(RankDataResult{}, kBadSession);
  const int64_t rank = RankOf(*c, *account);
  RankDataResult data;
  data.success = true;
  if (account->checkedRank == 0) {
    data.rankChange = "NEW";
    data.reason = 1;  // first look at the leaderboard: the text is shown as it is
  } else if (account->checkedRank == rank) {
    data.rankChange = "0";
    data.reason = 2;  // no change: nothing is shown
  } else {
    const int64_t up = account->checkedRank - rank;  // a smaller position is better
    data.rankChange = (up > 0 ? "+" : "") + std::to_string(up);
    data.reason = 0;
  }
  if (account->checkedRank != rank)
    c->Query("UPDATE accounts SET previous_rank = checked_rank, checked_rank = $1 WHERE id = $2", {rank, account->id});
  tx.Commit();
  return RecordReply(data);
}

HttpReply Backend::GoalsLeaderboard(BodyReader& in) {
  const std::string session = in.Text("session", kMaxIdBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = BySession(*c, session);
  if (!account) return RecordRefusal(LeaderboardResult{}, kBadSession);
  LeaderboardResult data;
  data.success = true;
  for (const auto& r :
       c->Query("SELECT id, username, goals, games_played, country FROM accounts ORDER BY goals DESC, id LIMIT $1",
                {kLeaderboardSize})) {
    LeaderboardPlayer p;
    p.is_me = r.integer(0) == account->id;
    p.username = r.text(1);
    p.goals = ToInt(r.integer(2));
    p.games_played = ToInt(r.integer(3));
    p.country = r.text(4);
    data.leaderboard.push_back(std::move(p));
  }
  data.my_position = ToInt(RankOf(*c, *account));
  tx.Commit();
  return RecordReply(data);
}

}  // namespace zf::server
