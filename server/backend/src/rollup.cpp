#include "rollup.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

namespace zf::server {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kRollupLock = 0x7a66726f;  // any fixed number shared by every process
constexpr auto kErrorLogEvery = std::chrono::minutes(1);

// One source of the figures: its table's time column and how it is counted.
struct Source {
  const char* name;
  const char* first;  // the earliest time, or NULL when the table is empty
  const char* count;  // rows in [$1, $2)
};
const Source kEvents{"events", "SELECT MIN(created_at) FROM events",
                     "SELECT COUNT(*) FROM events WHERE created_at >= $1 AND created_at < $2"};
const Source kMatches{"matches", "SELECT MIN(ended_at) FROM matches WHERE ended_at > 0",
                      "SELECT COUNT(*) FROM matches WHERE ended_at >= $1 AND ended_at < $2"};

using FigureKey = std::tuple<int64_t, std::string, std::string>;  // day, figure, split

void AddFigures(Connection& c, const std::map<FigureKey, int64_t>& figures) {
  for (const auto& [key, n] : figures)
    c.Query(
        "INSERT INTO daily_figures (day, figure, split, count) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (day, figure, split) DO UPDATE SET count = daily_figures.count + excluded.count",
        {std::get<0>(key), std::get<1>(key), std::get<2>(key), n});
}

// The events of [from, to): events by name (the collector's copy, as the game sends each event
// to both services), and each player's active day with the figures that follow from it.
void RollUpEvents(Connection& c, int64_t from, int64_t to) {
  std::map<std::pair<int64_t, std::string>, int64_t> events;
  std::set<std::pair<std::string, int64_t>> active;  // player, day
  std::map<FigureKey, int64_t> figures;
  for (const auto& r :
       c.Query("SELECT source, event, player_id, created_at FROM events WHERE created_at >= $1 AND created_at < $2",
               {from, to})) {
    const int64_t day = r.integer(3) / kSecondsPerDay;
    if (r.text(0) == "collector") {
      ++events[{day, r.text(1)}];
      ++figures[{day, "events", ""}];
    }
    if (!r.text(2).empty()) active.emplace(r.text(2), day);
  }
  for (const auto& [key, n] : events)
    c.Query(
        "INSERT INTO daily_events (day, event, count) VALUES ($1, $2, $3) "
        "ON CONFLICT (day, event) DO UPDATE SET count = daily_events.count + excluded.count",
        {key.first, key.second, n});
  for (const auto& [player, day] : active) {
    if (c.Query("INSERT INTO player_days (player_id, day) VALUES ($1, $2) ON CONFLICT DO NOTHING RETURNING day",
                {player, day})
            .empty())
      continue;  // already counted on that day
    auto known = c.Query("SELECT first_day, version, platform FROM players WHERE player_id = $1", {player});
    int64_t firstDay = day;
    std::string version = "unknown", platform = "unknown";
    if (known.empty()) {
      // The account of the device, when it has one, says its version and platform.
      const auto account = c.Query("SELECT version, device_type FROM accounts WHERE device_id = $1", {player});
      if (!account.empty()) {
        if (!account[0].text(0).empty()) version = account[0].text(0);
        if (!account[0].text(1).empty()) platform = account[0].text(1);
      }
      c.Query("INSERT INTO players (player_id, first_day, version, platform) VALUES ($1, $2, $3, $4)",
              {player, day, version, platform});
    } else {
      firstDay = known[0].integer(0);
      version = known[0].text(1);
      platform = known[0].text(2);
    }
    for (const std::string& split : {std::string(), "version:" + version, "platform:" + platform}) {
      ++figures[{day, "active", split}];
      if (day == firstDay) ++figures[{day, "new", split}];
    }
    if (day > firstDay) ++figures[{day, "returning", ""}];
    // Retention is kept on the day the players first came.
    if (day == firstDay + 1) ++figures[{firstDay, "retained_d1", ""}];
    if (day == firstDay + 7) ++figures[{firstDay, "retained_d7", ""}];
  }
  AddFigures(c, figures);
}

// The bot matches that ended in [from, to): the believed ones and their goals.
void RollUpMatches(Connection& c, int64_t from, int64_t to) {
  std::map<FigureKey, int64_t> figures;
  for (const auto& r : c.Query(
           "SELECT ended_at, goals FROM matches WHERE ended_at >= $1 AND ended_at < $2 AND refused = ''", {from, to})) {
    const int64_t day = r.integer(0) / kSecondsPerDay;
    ++figures[{day, "bot_matches", ""}];
    figures[{day, "goals", ""}] += r.integer(1);
  }
  AddFigures(c, figures);
}

// One step of `source` towards `until`; false when there is nothing left before `until`.
bool Step(Connection& c, const Source& source, int64_t until, void (*rollUp)(Connection&, int64_t, int64_t)) {
  Transaction tx(c, true);
  if (c.dialect() == Dialect::Postgres) c.Query("SELECT pg_advisory_xact_lock($1)", {kRollupLock});
  const auto state = c.Query("SELECT until_time FROM rollup_state WHERE name = $1", {source.name});
  int64_t from = 0;
  if (!state.empty()) {
    from = state[0].integer(0);
  } else {
    const auto first = c.Query(source.first);
    from = first.at(0).text(0).empty() ? until : first[0].integer(0);
  }
  if (from >= until) {
    if (state.empty())
      c.Query("INSERT INTO rollup_state (name, until_time) VALUES ($1, $2)", {source.name, std::max(from, until)});
    tx.Commit();
    return false;
  }
  int64_t to = std::min(until, from + Rollup::kStepSeconds);
  while (to - from > 1 && c.Query(source.count, {from, to}).at(0).integer(0) > Rollup::kStepRows)
    to = from + (to - from) / 2;
  rollUp(c, from, to);
  c.Query(
      "INSERT INTO rollup_state (name, until_time) VALUES ($1, $2) "
      "ON CONFLICT (name) DO UPDATE SET until_time = excluded.until_time",
      {source.name, to});
  tx.Commit();
  return to < until;
}

}  // namespace

void Rollup::RollUpUntil(Connection& c, int64_t until) {
  while (Step(c, kEvents, until, RollUpEvents)) {
  }
  while (Step(c, kMatches, until, RollUpMatches)) {
  }
}

Rollup::Rollup(std::string databaseUrl, int everySeconds, int lagSeconds)
    : url_(std::move(databaseUrl)), everySeconds_(everySeconds), lagSeconds_(lagSeconds) {
  thread_ = std::thread([this] {
    std::unique_ptr<Connection> c;
    auto lastError = std::chrono::steady_clock::time_point();
    std::unique_lock lock(mutex_);
    for (;;) {
      lock.unlock();
      try {
        if (!c) c = Connect(url_);
        RollUpUntil(*c, static_cast<int64_t>(std::time(nullptr)) - lagSeconds_);
      } catch (const std::exception& e) {
        c.reset();  // tried again at the next round
        if (std::chrono::steady_clock::now() - lastError > kErrorLogEvery) {
          spdlog::error("dashboard roll-up failed: {}", e.what());
          lastError = std::chrono::steady_clock::now();
        }
      }
      lock.lock();
      if (wake_.wait_for(lock, std::chrono::seconds(everySeconds_), [this] { return stopping_; })) return;
    }
  });
}

Rollup::~Rollup() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zf::server
