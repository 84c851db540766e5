#pragma once
// The analytics collector: the game's event posts (game id, event, player id) and its three
// engagement posts (a new player, a ping every five seconds of play, an engaged player), all
// URL-encoded forms, and the makers' dashboard drawn from them and from the bot matches.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"
#include "reply.h"

namespace zf::server {

/// The figures the dashboard shows; also its JSON form.
struct DashboardData {
  struct Day {
    int64_t day = 0;  // days since 1970-01-01 (UTC)
    int64_t newPlayers = 0, engagedPlayers = 0, pings = 0, events = 0, botMatches = 0, goals = 0;
  };
  std::vector<Day> days;                                   // oldest first, today last
  std::vector<std::pair<std::string, int64_t>> topEvents;  // most sent first
  std::vector<std::pair<std::string, int64_t>> topPopups;  // popup names without "popup:"
  Day total;
  double playMinutes = 0;

  /// Seconds of play one engagement ping stands for (the game pings every five seconds).
  static constexpr int64_t kPingSeconds = 5;
  static constexpr int kDays = 14;
  static constexpr int kTopCount = 10;
};

class Collector {
 public:
  explicit Collector(ConnectionPool& pool) : pool_(pool) {}

  /// One post: "add_event", "add_engagement_user", "add_engagement" or "add_engaged_user".
  HttpReply Post(std::string_view route, std::string_view formBody);
  /// The figures of the last kDays days up to `now`.
  DashboardData Gather(int64_t now);
  /// The dashboard as JSON.
  HttpReply DashboardJson(int64_t now);
  /// The dashboard page: figures and SVG charts drawn here, no script, readable from phone
  /// width up.
  HttpReply DashboardPage(int64_t now);

 private:
  ConnectionPool& pool_;
};

/// `text` safe inside HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace zf::server
