#include "backend.h"

#include <spdlog/spdlog.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_map>

#include "backend/api_records.h"
#include "backend/api_routes.h"
#include "backend/record_writer.h"
#include "backend/records.h"
#include "catalogue.h"

namespace zf::server {

// ---------------------------------------------------------------- rules without storage

MatchRewards MatchRewards::For(int redScore, int blueScore, int goals) {
  MatchRewards r;
  if (blueScore > redScore) {
    r.coins = kWinCoins;
    r.xp = kWinXp;
  } else if (blueScore == redScore) {
    r.coins = kDrawCoins;
    r.xp = kDrawXp;
  } else {
    r.coins = kLossCoins;
    r.xp = kLossXp;
  }
  // The user's goals are Blue's goals: never more than Blue scored, nor than a match allows.
  r.goals = std::clamp(std::min(goals, blueScore), 0, kMaxGoalsPerMatch);
  r.coins += r.goals * kGoalCoins;
  r.xp += r.goals * kGoalXp;
  return r;
}

LevelProgress LevelProgress::For(int64_t experience) {
  LevelProgress p;
  int64_t left = std::max<int64_t>(experience, 0);
  for (;;) {
    const int64_t span = kFirstLevelXp + p.level * kLevelXpStep;
    if (left < span) {
      p.intoLevel = left;
      p.levelSpan = span;
      return p;
    }
    left -= span;
    ++p.level;
  }
}

std::string PlayTimeText(int64_t seconds) {
  const int64_t minutes = std::max<int64_t>(seconds, 0) / 60;
  if (minutes < 60) return std::to_string(minutes) + "m";
  const int64_t m = minutes % 60;
  return std::to_string(minutes / 60) + "h " + (m < 10 ? "0" : "") + std::to_string(m) + "m";
}

std::string UsernameProblem(std::string_view name) {
  if (name.size() < kUsernameMinLength || name.size() > kUsernameMaxLength)
    return "Your name needs " + std::to_string(kUsernameMinLength) + " to " + std::to_string(kUsernameMaxLength) +
           " characters.";
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return "Your name must start with a letter.";
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return "Use only letters (A-Z), digits and _ in your name.";
  return {};
}

std::string RandomToken(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t filled = 0;
  while (filled < bytes) {
    const ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DbError("the system's random generator failed");  // never fall back to a weaker one
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (const char c : raw) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

int64_t Backend::Now() { return static_cast<int64_t>(std::time(nullptr)); }

namespace {

constexpr size_t kMaxIdBytes = 128;
constexpr size_t kMaxDeviceTextBytes = 128;
constexpr size_t kMaxEventBytes = 128;
constexpr size_t kSessionBytes = 32;  // 256 bits
constexpr size_t kMatchIdBytes = 16;  // 128 bits
constexpr int kMaxScore = 99;
constexpr int kLeaderboardSize = 100;
constexpr int kGuestNameAttempts = 20;
constexpr int64_t kSecondsPerDay = 86400;

constexpr std::string_view kNoAccount = "No account for this device yet. Restart the game to create one.";
constexpr std::string_view kBadSession = "Your session is not valid any more. Restart the game to sign in again.";

// The readable part of a guest's name; each pair fits the name rules with four digits after it.
constexpr std::array<std::string_view, 12> kGuestAdjectives = {"Swift", "Bold", "Lucky", "Quick", "Brave", "Sly",
                                                               "Wild",  "Cool", "Slick", "Sharp", "Calm",  "Fast"};
constexpr std::array<std::string_view, 10> kGuestNouns = {"Striker", "Keeper", "Winger", "Captain", "Dribbler",
                                                          "Sweeper", "Rocket", "Volley", "Header",  "Playmaker"};

std::string GuestName() {
  const std::string r = RandomToken(4);
  const auto value = static_cast<uint32_t>(std::stoul(r, nullptr, 16));
  const auto adjective = kGuestAdjectives[value % kGuestAdjectives.size()];
  const auto noun = kGuestNouns[(value / 16) % kGuestNouns.size()];
  std::string digits = std::to_string(1000 + (value / 256) % 9000);
  std::string name = std::string(adjective) + std::string(noun);
  name = name.substr(0, kUsernameMaxLength - digits.size());
  return name + digits;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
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
  const auto it = regions.find(language);
  return it == regions.end() ? 0 : it->second;
}

bool IsItemType(std::string_view type) {
  return std::find(ITEM_TYPES.begin(), ITEM_TYPES.end(), type) != ITEM_TYPES.end();
}

// The account columns every route that answers a profile needs.
constexpr const char* kAccountColumns =
    "id, session, username, is_guest, coins, experience, goals, games_played, seconds_played, checked_rank, "
    "previous_rank, version, country, device_key, device_type";

struct Account {
  int64_t id = 0;
  std::string session, username;
  bool guest = true;
  int64_t coins = 0, experience = 0, goals = 0, gamesPlayed = 0, secondsPlayed = 0, checkedRank = 0, previousRank = 0;
  std::string version, country, deviceKey, deviceType;

  static Account From(const Row& r) {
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
};

std::optional<Account> ByDevice(Connection& c, const std::string& deviceId) {
  const auto rows =
      c.Query(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE device_id = $1", {deviceId});
  if (rows.empty()) return std::nullopt;
  return Account::From(rows[0]);
}

std::optional<Account> BySession(Connection& c, const std::string& session) {
  if (session.empty()) return std::nullopt;
  const auto rows = c.Query(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE session = $1", {session});
  if (rows.empty()) return std::nullopt;
  return Account::From(rows[0]);
}

// Position on the all-time goals leaderboard: one more than the accounts with more goals, so
// players on equal goals share a place.
int64_t RankOf(Connection& c, const Account& a) {
  return c.Query("SELECT COALESCE(SUM(accounts), 0) FROM goal_counts WHERE goals > $1", {a.goals}).at(0).integer(0) + 1;
}

void CountGoals(Connection& c, int64_t goals, int64_t change) {
  c.Query(
      "INSERT INTO goal_counts (goals, accounts) VALUES ($1, $2) "
      "ON CONFLICT (goals) DO UPDATE SET accounts = goal_counts.accounts + excluded.accounts",
      {goals, change});
}

// The device's account, made as a guest account when the device has none yet.
Account EnsureAccount(Connection& c, const std::string& deviceId) {
  std::optional<Account> account = ByDevice(c, deviceId);
  for (int attempt = 0; attempt < kGuestNameAttempts && !account; ++attempt) {
    const std::string name = GuestName();
    // A taken name or a device created by a concurrent request inserts nothing; look again.
    const auto inserted = c.Query(
        "INSERT INTO accounts (device_id, session, username, username_key, is_guest, created_at) "
        "VALUES ($1, $2, $3, $4, 1, $5) ON CONFLICT DO NOTHING RETURNING id",
        {deviceId, RandomToken(kSessionBytes), name, Lower(name), Backend::Now()});
    if (!inserted.empty()) {
      const int64_t id = inserted[0].integer(0);
      CountGoals(c, 0, 1);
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
  p.previous_rank = ToInt(a.checkedRank);
  const LevelProgress level = LevelProgress::For(a.experience);
  p.level = level.level;
  p.current_skin = "";
  p.experience_display = std::to_string(level.intoLevel) + " / " + std::to_string(level.levelSpan) + " XP";
  p.experience_percentage =
      static_cast<float>(static_cast<double>(level.intoLevel) / static_cast<double>(level.levelSpan));
  p.needs_update = CompareVersions(a.version, s.minVersion) < 0;
  p.region_index = RegionFor(a.country);
  return p;
}

template <class R>
HttpReply RecordReply(const R& record) {
  return JsonReply(json::ToJson(record));
}

// A record refused by the game's rules: the record's own fields with success false and a
// message the game may show.
template <class R>
HttpReply RecordRefusal(R record, std::string_view message) {
  nlohmann::json j = json::ToJson(record);
  j["success"] = false;
  j["message"] = std::string(message);
  return JsonReply(j);
}

void PutStorage(Connection& c, int64_t account, std::string_view key, std::string_view value) {
  c.Query(
      "INSERT INTO account_storage (account_id, key, value) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value",
      {account, key, value});
}

std::vector<Items> ItemsOf(const std::vector<Row>& rows) {
  std::vector<Items> out;
  for (const auto& r : rows) {
    Items i;
    i.id = ToInt(r.integer(0));
    i.name = r.text(1);
    i.type = r.text(2);
    i.filename = r.text(3);
    i.equipped = r.columns.size() > 4 ? r.integer(4) != 0 : true;
    i.required_level = r.columns.size() > 5 ? ToInt(r.integer(5)) : 0;
    out.push_back(std::move(i));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

HttpReply Backend::Handle(std::string_view route, std::string_view body) {
  using Handler = HttpReply (Backend::*)(BodyReader&);
  // Each route of the game's table by its name before any further query part.
  static const std::map<std::string_view, Handler> handlers = [] {
    auto base = [](std::string_view name) { return name.substr(0, name.find('&')); };
    return std::map<std::string_view, Handler>{
        {base(api::CREATE_OR_GET_ACCOUNT.name), &Backend::CreateOrGetAccount},
        {base(api::GET_EQUIPPED_ITEMS.name), &Backend::GetEquippedItems},
        {base(api::START_BOT_MATCH.name), &Backend::StartBotMatch},
        {base(api::END_BOT_MATCH.name), &Backend::EndBotMatch},
        {base(api::GET_ITEMS.name), &Backend::GetItems},
        {base(api::EQUIP_ITEM.name), &Backend::EquipItem},
        {base(api::ACCOUNT_STORAGE_SEARCH.name), &Backend::AccountStorageSearch},
        {base(api::CHECK_RANK_CHANGE.name), &Backend::CheckRankChange},
        {base(api::GET_MENU.name), &Backend::GetMenu},
        {base(api::CHANGE_USERNAME.name), &Backend::ChangeUsername},
        {base(api::GET_GOALS_LEADERBOARD.name), &Backend::GoalsLeaderboard},
        {base(api::FEEDBACK.name), &Backend::Feedback},
    };
  }();
  try {
    if (route == api::GET_VERSION.name) return GetVersion();  // its body is empty and unread
    if (route == api::RATING_SEEN.name || route == api::RATING_SENT.name) {
      BodyReader in(body);
      return RatingSeen(in, route == api::RATING_SENT.name);
    }
    const auto it = handlers.find(route);
    if (it == handlers.end()) return Refusal("Unknown request.", 404);
    BodyReader in(body);
    if (!in.ok()) return Refusal(in.error(), 400);
    return (this->*(it->second))(in);
  } catch (const std::exception& e) {
    spdlog::error("route {} failed: {}", std::string(route).substr(0, 64), e.what());
    return InternalError();
  }
}

// ---------------------------------------------------------------- accounts

HttpReply Backend::CreateOrGetAccount(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string deviceKey = in.Text("device_key", kMaxDeviceTextBytes);
  const std::string deviceType = in.Text("device_type", kMaxDeviceTextBytes);
  const std::string country = in.Text("country", kMaxDeviceTextBytes);
  const std::string version = in.Text("version", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);

  auto c = pool_.Borrow();
  {
    // Most loads are of a known device whose details have not changed: they only read.
    Transaction tx(*c, false);
    const auto known = ByDevice(*c, deviceId);
    if (known && known->deviceKey == deviceKey && known->deviceType == deviceType && known->country == country &&
        known->version == version) {
      ProfileData profile = Profile(*c, *known, settings_);
      tx.Commit();
      return RecordReply(profile);
    }
  }
  Transaction tx(*c, true);
  Account account = EnsureAccount(*c, deviceId);
  c->Query("UPDATE accounts SET device_key = $1, device_type = $2, country = $3, version = $4 WHERE id = $5",
           {deviceKey, deviceType, country, version, account.id});
  account.version = version;
  account.country = country;
  ProfileData profile = Profile(*c, account, settings_);
  tx.Commit();
  return RecordReply(profile);
}

HttpReply Backend::GetEquippedItems(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(EquippedItemsData{}, kNoAccount);
  EquippedItemsData data;
  data.success = true;
  data.equipped_items =
      ItemsOf(c->Query("SELECT i.id, i.name, i.type, i.filename FROM equipped e JOIN items i ON i.id = e.item_id "
                       "WHERE e.account_id = $1 ORDER BY i.id",
                       {account->id}));
  tx.Commit();
  return RecordReply(data);
}

// ---------------------------------------------------------------- bot matches

HttpReply Backend::StartBotMatch(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string mode = in.Text("game_mode", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  if (mode != api::BOT_MATCH_GAME_MODE) return RecordRefusal(MatchSession{"false", ""}, "Unknown game mode.");
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  // A match may start before the device's first account call has been answered (or when it
  // failed); the match still counts, on the guest account the device gets.
  const Account account = EnsureAccount(*c, deviceId);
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
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(refused, kNoAccount);
  const MatchRewards reward = MatchRewards::For(red, blue, goals);
  const int64_t now = Now();
  // Only the first end of a match of this device's own counts.
  const auto ended = c->Query(
      "UPDATE matches SET ended_at = $1, red_score = $2, blue_score = $3, goals = $4, coins = $5, xp = $6 "
      "WHERE id = $7 AND account_id = $8 AND ended_at = 0 RETURNING started_at",
      {now, red, blue, reward.goals, reward.coins, reward.xp, matchId, account->id});
  if (ended.empty()) {
    const auto known =
        c->Query("SELECT ended_at FROM matches WHERE id = $1 AND account_id = $2", {matchId, account->id});
    return RecordRefusal(refused, known.empty() ? "Unknown match." : "This match is already recorded.");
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

// ---------------------------------------------------------------- closet

HttpReply Backend::GetItems(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string category = in.Text("category", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  if (!IsItemType(category)) return RecordRefusal(ItemData{}, "There is no such category.");
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(ItemData{}, kNoAccount);
  ItemData data;
  data.success = true;
  data.items =
      ItemsOf(c->Query("SELECT i.id, i.name, i.type, i.filename, "
                       "CASE WHEN e.item_id IS NULL THEN 0 ELSE 1 END, i.required_level "
                       "FROM items i LEFT JOIN equipped e ON e.account_id = $1 AND e.item_id = i.id "
                       "WHERE i.type = $2 ORDER BY i.required_level, i.id",
                       {account->id, category}));
  tx.Commit();
  return RecordReply(data);
}

HttpReply Backend::EquipItem(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const int64_t itemId = in.Number("item_id", 0, std::numeric_limits<int>::max());
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(EquipItemData{}, kNoAccount);
  const auto item = c->Query("SELECT name, type, required_level FROM items WHERE id = $1", {itemId});
  if (item.empty()) return RecordRefusal(EquipItemData{}, "That item does not exist.");
  const std::string& name = item[0].text(0);
  const std::string& type = item[0].text(1);
  if (!IsItemType(type)) return RecordRefusal(EquipItemData{}, "That item cannot be worn.");
  const int64_t required = item[0].integer(2);
  if (LevelProgress::For(account->experience).level < required)
    return RecordRefusal(EquipItemData{}, "Reach level " + std::to_string(required + 1) + " to wear " + name + ".");
  c->Query(
      "INSERT INTO equipped (account_id, type, item_id) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id, type) DO UPDATE SET item_id = excluded.item_id",
      {account->id, type, itemId});
  tx.Commit();
  return RecordReply(EquipItemData{true, name + " equipped.", true});
}

// ---------------------------------------------------------------- menu, rank, leaderboard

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
  data.value = !rows.empty() && rows[0].text(0) == "1";
  return RecordReply(data);
}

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

HttpReply Backend::CheckRankChange(BodyReader& in) {
  const std::string session = in.Text("session", kMaxIdBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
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

HttpReply Backend::GetMenu(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(MenuData{}, kNoAccount);
  const int64_t today = Now() / kSecondsPerDay * kSecondsPerDay;  // the day in UTC
  const auto rows =
      c->Query("SELECT COUNT(*) FROM matches WHERE account_id = $1 AND ended_at >= $2", {account->id, today});
  tx.Commit();
  MenuData data;
  data.success = true;
  data.games_played = std::to_string(rows.at(0).integer(0));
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

// ---------------------------------------------------------------- name, feedback, version

HttpReply Backend::ChangeUsername(BodyReader& in) {
  const std::string session = in.Text("session", kMaxIdBytes);
  const std::string name = in.Text("username", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = BySession(*c, session);
  if (!account) return RecordRefusal(ChangeUsernameResponse{}, kBadSession);
  if (const std::string problem = UsernameProblem(name); !problem.empty())
    return RecordRefusal(ChangeUsernameResponse{}, problem);
  const std::string key = Lower(name);
  if (!c->Query("SELECT id FROM accounts WHERE username_key = $1 AND id <> $2", {key, account->id}).empty())
    return RecordRefusal(ChangeUsernameResponse{}, "That name is taken. Try another one.");
  try {
    c->Query("UPDATE accounts SET username = $1, username_key = $2, is_guest = 0 WHERE id = $3",
             {name, key, account->id});
    tx.Commit();
  } catch (const DbError& e) {
    // Another process gave the name away between the check and the update.
    const std::string what = e.what();
    if (what.find("UNIQUE") == std::string::npos && what.find("unique") == std::string::npos) throw;
    return RecordRefusal(ChangeUsernameResponse{}, "That name is taken. Try another one.");
  }
  return RecordReply(ChangeUsernameResponse{true, name, "Your name is now " + name + "."});
}

HttpReply Backend::Feedback(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string starsText = in.Text("stars", 12);
  // Read without a byte bound first: the bound that matters is in characters.
  const std::string text = in.Text("feedback", settings_.maxBodyBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  int stars = 0;
  if (starsText.size() == 1 && starsText[0] >= '1' && starsText[0] <= '5') stars = starsText[0] - '0';
  if (!stars) return RecordRefusal(FeedbackResponse{}, "Choose one to five stars.");
  if (Utf8Length(text) > settings_.maxFeedbackChars)
    return RecordRefusal(FeedbackResponse{},
                         "Your feedback can be at most " + std::to_string(settings_.maxFeedbackChars) + " characters.");
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(FeedbackResponse{}, kNoAccount);
  c->Query("INSERT INTO feedback (account_id, stars, text, created_at) VALUES ($1, $2, $3, $4)",
           {account->id, stars, text, Now()});
  tx.Commit();
  return RecordReply(FeedbackResponse{true, "Thank you for your feedback!"});
}

HttpReply Backend::GetVersion() {
  nlohmann::json j = json::ToJson(VersionData{true, settings_.currentVersion});
  j["min_version"] = settings_.minVersion;
  j["app_store_url"] = settings_.appStoreUrl;
  j["play_store_url"] = settings_.playStoreUrl;
  return JsonReply(j);
}

HttpReply Backend::AddEvent(std::string_view formBody) {
  std::map<std::string, std::string> form;
  if (!ParseForm(formBody, form)) return Refusal("The form is not URL-encoded.", 400);
  const auto event = form.find("event");
  const auto device = form.find("device_id");
  if (event == form.end() || event->second.empty() || event->second.size() > kMaxEventBytes)
    return Refusal("\"event\" must be 1 to 128 bytes.", 400);
  if (device == form.end() || device->second.size() > kMaxIdBytes)
    return Refusal("\"device_id\" must be at most 128 bytes.", 400);
  try {
    auto c = pool_.Borrow();
    c->Query("INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('backend', '', $1, $2, $3)",
             {event->second, device->second, Now()});
  } catch (const std::exception& e) {
    spdlog::error("add_event failed: {}", e.what());
    return InternalError();
  }
  return JsonReply({{"success", true}});
}

}  // namespace zf::server
