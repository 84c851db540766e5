/*
 * Turns account rows into the structs and profile records the routes answer with, and makes a
 * guest account for a device that has none. Look-ups by device or session share one column list
 * and one row reader, which must stay in step. Ranks are summed from a table of accounts per goal
 * total, so code that creates an account or changes its goals must also call CountGoals in the
 * same transaction. These functions neither open nor commit transactions; that is left to the
 * caller.
 */
#include "routes/route_support.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <unordered_map>

#include "backend/api_routes.h"
#include "catalogue.h"

namespace zf::server::routes {

namespace {

constexpr int kGuestNameAttempts = 20;
constexpr size_t kSessionBytes = 32;  // 256 bits

// The readable part of a guest's name; each pair fits the name rules with four digits after it.
constexpr std::array<std::string_view, 12> kGuestAdjectives = {"Swift", "Bold", "Lucky", "Quick", "Brave", "Sly",
                                                               "Wild",  "Cool", "Slick", "Sharp", "Calm",  "Fast"};
constexpr std::array<std::string_view, 10> kGuestNouns = {"Striker", "Keeper", "Winger", "Captain", "Dribbler",
                                                          "Sweeper", "Rocket", "Volley", "Header",  "Playmaker"};

// Draws one random number and takes the adjective, noun and digits from different divisions of it.
// For 74565, the remainder by 12 is 9 (Sharp), 74565 / 16 = 4660 leaves 0 by 10 (Striker), and
// 74565 / 256 = 291 gives 1291. Names can repeat, so EnsureAccount has to cope with a taken one.
std::string GuestName() {
  const std::string r = RandomToken(4);
  const auto value = static_cast<uint32_t>(std::stoul(r, nullptr, 16));
  const auto adjective = kGuestAdjectives[value % kGuestAdjectives.size()];
  const auto noun = kGuestNouns[(value / 16) % kGuestNouns.size()];
  // The result lies between 1000 and 9999, so there are four digits whatever the number drawn.
  std::string digits = std::to_string(1000 + (value / 256) % 9000);
  std::string name = std::string(adjective) + std::string(noun);
  // Cuts the words and not the digits when the name would be too long, since the digits give most
  // of the variety.
  name = name.substr(0, kUsernameMaxLength - digits.size());
  return name + digits;
}

// The room-server region a device's language suggests (0 EU, 1 US, 2 SA, 3 AS).
int RegionFor(std::string_view language) {
  static const std::unordered_map<std::string_view, int> regions = {{"Portuguese", 2},
                                                                    {"Spanish", 2},
                                                                    {"Japanese", 3},
                                                                    {"Korean", 3},
                                                                    {"Chinese", 3},
                                                                    {"ChineseSimplified", 3},
                                                                    {"ChineseTraditional", 3},
                                                                    {"Thai", 3},
                                                                    {"Vietnamese", 3},
                                                                    {"Indonesian", 3},
                                                                    {"Hindi", 3}};
  // The match is exact, letter case included. An empty or unlisted language gets region 0.
  const auto it = regions.find(language);
  return it == regions.end() ? 0 : it->second;
}

// Account::From reads these columns by position, 0 to 14. A column added, removed or moved here
// needs the same change there, or fields get each other's values.
constexpr const char* kAccountColumns =
    "id, session, username, is_guest, coins, experience, goals, games_played, seconds_played, checked_rank, "
    "previous_rank, version, country, device_key, device_type";

}  // namespace

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsItemType(std::string_view type) {
  return std::find(ITEM_TYPES.begin(), ITEM_TYPES.end(), type) != ITEM_TYPES.end();
}

Account Account::From(const Row& r) {
  Account a;
  a.id = r.integer(0);
  a.session = r.text(1);
  a.username = r.text(2);
  a.guest = r.integer(3) != 0;
  a.coins = r.integer(4);
  a.experience = r.integer(5);
  a.goals = r.integer(6);
  a.gamesPlayed = r.integer(7);
  a.secondsPlayed = r.integer(8);
  a.checkedRank = r.integer(9);
  a.previousRank = r.integer(10);
  a.version = r.text(11);
  a.country = r.text(12);
  a.deviceKey = r.text(13);
  a.deviceType = r.text(14);
  return a;
}

std::optional<Account> ByDevice(Connection& c, const std::string& deviceId) {
  const auto rows =
      c.Query(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE device_id = $1", {deviceId});
  if (rows.empty()) return std::nullopt;
  return Account::From(rows[0]);
}

std::optional<Account> BySession(Connection& c, const std::string& session) {
  // An empty session is refused before the query, so it cannot match a row whose session is empty.
  if (session.empty()) return std::nullopt;
  const auto rows = c.Query(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE session = $1", {session});
  if (rows.empty()) return std::nullopt;
  return Account::From(rows[0]);
}

// Sums the accounts on each higher goal total. With one account on 10 goals and two on 7, an
// account on 5 gets 3 + 1 = 4. With nobody above, SUM gives NULL, which COALESCE turns into 0, so
// the leader gets place 1.
int64_t RankOf(Connection& c, const Account& a) {
  if (c.dialect() == Dialect::Postgres)
    // The changes not yet folded into the counts count too; one statement reads both at one
    // moment.
    return c.Query(
                "SELECT (SELECT COALESCE(SUM(accounts), 0) FROM goal_counts WHERE goals > $1) + "
                "(SELECT COALESCE(SUM(change), 0) FROM goal_count_changes WHERE goals > $1)",
                {a.goals})
               .at(0)
               .integer(0) +
           1;
  return c.Query("SELECT COALESCE(SUM(accounts), 0) FROM goal_counts WHERE goals > $1", {a.goals}).at(0).integer(0) + 1;
}

// Moving an account between totals takes two calls, as at a match's end: -1 on the old total and 1
// on the new one. A missed call shifts the ranks of other players.
void CountGoals(Connection& c, int64_t goals, int64_t change) {
  // On PostgreSQL a goal total's count row is locked from its update to the commit, and the
  // commit waits for its flush: every match end on the same total would wait for the one before
  // it and then flush on its own. A change is appended instead (no row is shared) and folded
  // into the counts in the background (FoldGoalCounts).
  if (c.dialect() == Dialect::Postgres) {
    c.Query("INSERT INTO goal_count_changes (goals, change) VALUES ($1, $2)", {goals, change});
    return;
  }
  c.Query(
      "INSERT INTO goal_counts (goals, accounts) VALUES ($1, $2) "
      "ON CONFLICT (goals) DO UPDATE SET accounts = goal_counts.accounts + excluded.accounts",
      {goals, change});
}

// Call it inside a write transaction, since it may insert the account, its goal count and its
// first items, which belong together.
Account EnsureAccount(Connection& c, const std::string& deviceId) {
  std::optional<Account> account = ByDevice(c, deviceId);
  // Each round tries a fresh name and ends with a look-up, so the loop stops as soon as the device
  // has an account, whoever made it.
  for (int attempt = 0; attempt < kGuestNameAttempts && !account; ++attempt) {
    const std::string name = GuestName();
    // A taken name or a device created by a concurrent request inserts nothing; look again.
    const auto inserted = c.Query(
        "INSERT INTO accounts (device_id, session, username, username_key, is_guest, created_at) "
        "VALUES ($1, $2, $3, $4, 1, $5) ON CONFLICT DO NOTHING RETURNING id",
        {deviceId, RandomToken(kSessionBytes), name, Lower(name), Backend::Now()});
    // Only the call that really inserted the row comes in here, so a new account is counted once
    // at 0 goals and dressed once.
    if (!inserted.empty()) {
      const int64_t id = inserted[0].integer(0);
      CountGoals(c, 0, 1);
      // Each type starts with its lowest-numbered item of level 0. The GROUP BY matters: without
      // it, a type with no such item would still give one row with a NULL id, while with it
      // nothing is inserted.
      for (const auto& type : ITEM_TYPES)
        c.Query(
            "INSERT INTO equipped (account_id, type, item_id) "
            "SELECT CAST($1 AS BIGINT), type, MIN(id) FROM items WHERE type = $2 AND required_level = 0 GROUP BY type",
            {id, type});
    }
    account = ByDevice(c, deviceId);
  }
  if (!account) throw DbError("no free guest name after several attempts");
  return *account;
}

// Clamps instead of wrapping: -5 becomes 0, and 3000000000 becomes 2147483647.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

ProfileData Profile(Connection& c, const Account& a, const ServerSettings& s) {
  ProfileData p;
  p.session = a.session;
  p.username = a.username;
  p.coins = ToInt(a.coins);
  p.goals = ToInt(a.goals);
  p.is_guest = a.guest ? "1" : "0";
  p.experience = ToInt(a.experience);
  p.games_played = ToInt(a.gamesPlayed);
  p.time_played = PlayTimeText(a.secondsPlayed);
  p.rank = ToInt(RankOf(c, a));
  // This is the place CheckRankChange last stored, or 0 before the first check. The account's own
  // previousRank is one change older and is not sent.
  p.previous_rank = ToInt(a.checkedRank);
  const LevelProgress level = LevelProgress::For(a.experience);
  p.level = level.level;
  p.current_skin = "";
  p.experience_display = std::to_string(level.intoLevel) + " / " + std::to_string(level.levelSpan) + " XP";
  // A fraction despite the field's name: 30 of 120 gives 0.25. The casts come before the division,
  // as whole numbers would give 0 for a partly filled level.
  p.experience_percentage =
      static_cast<float>(static_cast<double>(level.intoLevel) / static_cast<double>(level.levelSpan));
  p.needs_update = CompareVersions(a.version, s.minVersion) < 0;
  p.region_index = RegionFor(a.country);
  return p;
}

}  // namespace zf::server::routes
