// The menu's routes: today's match count, and the per-account flags of the rating prompt.

#include "routes/route_support.h"

#include "backend/api_routes.h"

namespace zf::server {

using namespace routes;

namespace {

// Writes one value per account and key: a repeated call overwrites the old value and adds no
// second row. It does not commit, so the caller's transaction decides whether the value stays.
void PutStorage(Connection& c, int64_t account, std::string_view key, std::string_view value) {
  c.Query(
      "INSERT INTO account_storage (account_id, key, value) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value",
      {account, key, value});
}

}  // namespace

HttpReply Backend::GetMenu(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(MenuData{}, kNoAccount);
  // The integer division drops the time of day. For example, 1000000 / 86400 is 11, and 11 * 86400
  // gives 950400, the midnight before.
  const int64_t today = Now() / kSecondsPerDay * kSecondsPerDay;  // the day in UTC
  // A match still open has ended_at 0 and so falls before today. A match closed with a doubtful
  // result has its reason in refused and is left out too. A match counts on the day it ended, even
  // if it began the day before.
  const auto rows = c->Query("SELECT COUNT(*) FROM matches WHERE account_id = $1 AND ended_at >= $2 AND refused = ''",
                             {account->id, today});
  tx.Commit();
  MenuData data;
  data.success = true;
  data.games_played = std::to_string(rows.at(0).integer(0));
  return RecordReply(data);
}

HttpReply Backend::AccountStorageSearch(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string key = in.Text("key", kMaxDeviceTextBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(MenuData{}, kNoAccount);
  const auto rows =
      c->Query("SELECT value FROM account_storage WHERE account_id = $1 AND key = $2", {account->id, key});
  tx.Commit();
  MenuData data;
  data.success = true;
  // A key never stored and a value other than "1" both read as false, and the reply does not tell
  // them apart.
  data.value = !rows.empty() && rows[0].text(0) == "1";
  return RecordReply(data);
}

// The seen flag is set in both cases, and `sent` adds a second flag. One transaction holds both
// writes, so a sent rating is not stored without its seen flag.
HttpReply Backend::RatingSeen(BodyReader& in, bool sent) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(RatingData{}, kNoAccount);
  PutStorage(*c, account->id, api::SEEN_RATING_KEY, "1");
  if (sent) PutStorage(*c, account->id, "rating_sent", "1");
  tx.Commit();
  return RecordReply(RatingData{true});
}

}  // namespace zf::server
