#pragma once
// The makers' dashboard on a port of its own, served by a thread of its own: a login with the
// operator password (its salted hash is in the settings; a session cookie that scripts cannot
// read and other sites cannot send), then a page and its JSON drawn from the rolled-up figures
// (rollup.h), so a page costs a few small reads whatever the number of events.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"
#include "http_server.h"
#include "reply.h"
#include "settings.h"

namespace zf::server {

/// The figures the dashboard shows; also its JSON form.
struct DashboardData {
  struct Day {
    int64_t day = 0;  // days since 1970-01-01 (UTC)
    // From the game's engagement posts.
    int64_t engagementUsers = 0, engagedPlayers = 0, pings = 0;
    // Rolled up from the events and the matches.
    int64_t active = 0, newPlayers = 0, returning = 0, retainedD1 = 0, retainedD7 = 0, events = 0, botMatches = 0,
            goals = 0;
    int64_t refused = 0;  // bot-match results not believed
  };
  std::vector<Day> days;  // oldest first, today last
  std::vector<std::pair<std::string, int64_t>> topEvents, topPopups;
  /// Active players on the last day and new players in the window, by version and platform.
  struct Split {
    std::string name;
    int64_t activeToday = 0, newPlayers = 0;
  };
  std::vector<Split> versions, platforms;
  Day total;
  double playMinutes = 0;
  /// Day-1 and day-7 retention over the window's first days that have such a later day: the
  /// share of a day's new players active again one (seven) days later; negative when no day
  /// qualifies yet.
  double retentionD1 = -1, retentionD7 = -1;
  int64_t rolledUpUntil = 0;  // Unix seconds: the figures hold what happened before

  static constexpr int64_t kPingSeconds = 5;
  static constexpr int kDays = 14;
  static constexpr int kTopCount = 10;
};

/// Reads the figures of the last kDays days up to `now`.
DashboardData GatherDashboard(Connection& c, int64_t now);

/// `text` safe inside HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

class Dashboard {
 public:
  explicit Dashboard(const ServerSettings& settings) : settings_(settings) {}

  /// GET /health, GET and POST /login, POST /logout, GET /dashboard and /dashboard.json.
  HttpReply Handle(const HttpRequest& request);

  static constexpr const char* kCookie = "zf_dashboard";
  static constexpr auto kSessionLength = std::chrono::hours(12);
  static constexpr size_t kMostSessions = 64;

 private:
  bool SignedIn(const std::string& cookieHeader);
  HttpReply LogIn(const HttpRequest& request);
  HttpReply Figures(bool asJson);
  Connection& Db();

  const ServerSettings& settings_;
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> sessions_;  // token -> end
  std::unique_ptr<Connection> db_;  // the dashboard's own, used by its own thread only
};

/// The page for `d`, and the login page (with `problem` shown when not empty).
std::string DashboardHtml(const DashboardData& d);
std::string LoginHtml(std::string_view problem);
nlohmann::json DashboardJson(const DashboardData& d);

}  // namespace zf::server
