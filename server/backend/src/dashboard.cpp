/*
 * Serves a signed-in web page and its JSON: Handle picks the route, LogIn checks the password and
 * opens a session, and Figures renders what GatherDashboard reads. Sessions are kept in memory as
 * a map from token to end time, guarded by mutex_, so a restart signs everyone out.
 * GatherDashboard first lays out one entry per day, then fills the entries from its queries, and
 * last derives totals and retention from them. The database connection is kept between requests
 * and dropped after a failure, so that the next request opens a new one.
 */
#include "dashboard.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>

#include "backend.h"
#include "password_hash.h"

namespace zf::server {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr size_t kSessionTokenBytes = 32;

// Walks the header's pairs, split at semicolons, and returns the value of the first one called
// name, or an empty string when there is none.
std::string CookieValue(const std::string& header, std::string_view name) {
  size_t at = 0;
  while (at < header.size()) {
    // The last pair has no semicolon after it; find then gives npos, which min turns into the
    // header's end.
    const size_t end = std::min(header.find(';', at), header.size());
    std::string_view pair(header.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // Asking for '=' right after the name keeps a longer cookie name with the same beginning, such
    // as zf_dashboard2, from matching.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    at = end + 1;
  }
  return {};
}

HttpReply Html(std::string body, int status = 200) {
  HttpReply r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  // The page carries its styles inline, so these must be allowed; scripts and outside resources
  // stay blocked. A script added to the page would not run under this policy.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  return r;
}

HttpReply Redirect(const std::string& to) {
  // Status 303 makes the browser fetch the target with GET, also after a POST such as the login
  // form.
  HttpReply r = Html("", 303);
  r.headers.emplace_back("Location", to);
  return r;
}

// Without a '?' find returns npos, and substr then keeps the whole target.
std::string Path(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

DashboardData GatherDashboard(Connection& c, int64_t now) {
  DashboardData d;
  const int64_t today = now / kSecondsPerDay;
  // The window includes today: with 14 days and today at day 20000, it starts at day 19987.
  const int64_t first = today - DashboardData::kDays + 1;
  for (int64_t day = first; day <= today; ++day) d.days.push_back({.day = day});
  // Maps a day number to its entry, or to null outside the window, so that a row dated after today
  // is skipped rather than read past the end. The pointers hold because d.days no longer grows
  // from here on.
  auto at = [&](int64_t day) -> DashboardData::Day* {
    return day < first || day > today ? nullptr : &d.days[static_cast<size_t>(day - first)];
  };
  Transaction tx(c, false);
  // Engagement is stored by hour since the epoch, so hour / 24 is the day and first * 24 is the
  // window's first hour.
  for (const auto& r :
       c.Query("SELECT hour / 24, kind, SUM(count) FROM engagement WHERE hour >= $1 GROUP BY hour / 24, kind",
               {first * 24})) {
    auto* day = at(r.integer(0));
    if (!day) continue;
    const std::string& kind = r.text(1);
    if (kind == "user") day->engagementUsers += r.integer(2);
    if (kind == "engaged") day->engagedPlayers += r.integer(2);
    if (kind == "ping") day->pings += r.integer(2);
  }
  std::map<std::string, DashboardData::Split> versions, platforms;
  for (const auto& r : c.Query("SELECT day, figure, split, count FROM daily_figures WHERE day >= $1", {first})) {
    auto* day = at(r.integer(0));
    if (!day) continue;
    const std::string& figure = r.text(1);
    const std::string& split = r.text(2);
    const int64_t n = r.integer(3);
    // A row with a split is one version's or platform's share of a figure. It must not reach the
    // day's own fields below, where it would replace the whole figure. The split "version:1.2"
    // goes to versions under the name "1.2"; one without that prefix goes to platforms.
    if (!split.empty()) {
      auto& table = split.rfind("version:", 0) == 0 ? versions : platforms;
      const std::string name = split.substr(split.find(':') + 1);
      auto& s = table[name];
      s.name = name;
      // Active players are taken for today only, since summing over days would count a player once
      // for each day played.
      if (figure == "active" && day->day == today) s.activeToday += n;
      if (figure == "new") s.newPlayers += n;
      continue;
    }
    // These fields are assigned, not added to, so they rely on one unsplit row per day and figure.
    if (figure == "active") day->active = n;
    if (figure == "new") day->newPlayers = n;
    if (figure == "returning") day->returning = n;
    if (figure == "retained_d1") day->retainedD1 = n;
    if (figure == "retained_d7") day->retainedD7 = n;
    if (figure == "events") day->events = n;
    if (figure == "bot_matches") day->botMatches = n;
    if (figure == "goals") day->goals = n;
  }
  for (const auto& r : c.Query("SELECT day, SUM(count) FROM refused_results WHERE day >= $1 GROUP BY day", {first}))
    if (auto* day = at(r.integer(0))) day->refused = r.integer(1);
  // Runs one of two queries for the most frequent events of the window, with equal counts in name
  // order. Popups lose the six characters of "popup:", as their list needs no prefix.
  auto top = [&](bool popups) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& r : c.Query(popups ? "SELECT event, SUM(count) FROM daily_events WHERE day >= $1 AND event LIKE "
                                          "'popup:%' GROUP BY event ORDER BY 2 DESC, event LIMIT $2"
                                        : "SELECT event, SUM(count) FROM daily_events WHERE day >= $1 AND event NOT "
                                          "LIKE 'popup:%' GROUP BY event ORDER BY 2 DESC, event LIMIT $2",
                                 {first, DashboardData::kTopCount}))
      out.emplace_back(popups ? r.text(0).substr(6) : r.text(0), r.integer(1));
    return out;
  };
  d.topEvents = top(false);
  d.topPopups = top(true);
  // Takes the earliest time in the table, so the page does not claim more than the part of the
  // rollup that is furthest behind has covered.
  const auto until = c.Query("SELECT MIN(until_time) FROM rollup_state");
  d.rolledUpUntil = until.at(0).integer(0);
  tx.Commit();

  auto sorted = [](std::map<std::string, DashboardData::Split>& m) {
    std::vector<DashboardData::Split> out;
    for (auto& [name, s] : m) out.push_back(s);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      // Swapping a and b in the first two fields sorts them from high to low, while the name stays
      // in rising order to settle ties.
      return std::tie(b.activeToday, b.newPlayers, a.name) < std::tie(a.activeToday, a.newPlayers, b.name);
    });
    return out;
  };
  d.versions = sorted(versions);
  d.platforms = sorted(platforms);
  int64_t cohortD1 = 0, backD1 = 0, cohortD7 = 0, backD7 = 0;
  for (const auto& day : d.days) {
    d.total.engagementUsers += day.engagementUsers;
    d.total.engagedPlayers += day.engagedPlayers;
    d.total.pings += day.pings;
    d.total.newPlayers += day.newPlayers;
    d.total.returning += day.returning;
    d.total.events += day.events;
    d.total.botMatches += day.botMatches;
    d.total.goals += day.goals;
    d.total.refused += day.refused;
    // A day's players can have come back a day (a week) later only when that day is over.
    if (day.day + 1 < today) cohortD1 += day.newPlayers, backD1 += day.retainedD1;
    // With today at 20000, day 19992 is the last to count here: day 19999, a week later, is over.
    // Counting day 19993 would pull the share down, because its players still have part of today
    // to come back.
    if (day.day + 7 < today) cohortD7 += day.newPlayers, backD7 += day.retainedD7;
  }
  // Not a sum, because a player active on several days would be counted several times. The window
  // holds at least today, so back() is valid.
  d.total.active = d.days.back().active;  // today's
  // With no new players on the qualifying days the share keeps its negative default, which the
  // page and the JSON treat as unknown.
  if (cohortD1 > 0) d.retentionD1 = static_cast<double>(backD1) / static_cast<double>(cohortD1);
  if (cohortD7 > 0) d.retentionD7 = static_cast<double>(backD7) / static_cast<double>(cohortD7);
  // Each ping stands for kPingSeconds of play: 24 pings are 120 seconds, or 2 minutes.
  d.playMinutes = static_cast<double>(d.total.pings * DashboardData::kPingSeconds) / 60.0;
  return d;
}

// Connects on first use and again when the connection is no longer healthy. The mutex does not
// cover db_, so call this from the dashboard's own thread only.
Connection& Dashboard::Db() {
  if (!db_ || !db_->healthy()) db_ = Connect(settings_.EffectiveDatabaseUrl());
  return *db_;
}

bool Dashboard::SignedIn(const std::string& cookieHeader) {
  const std::string token = CookieValue(cookieHeader, kCookie);
  if (token.empty()) return false;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(token);
  if (it == sessions_.end()) return false;
  // The end time is fixed at login and not moved by use. The steady clock keeps changes of the
  // system time from stretching or cutting a session.
  if (it->second < std::chrono::steady_clock::now()) {
    sessions_.erase(it);
    return false;
  }
  return true;
}

HttpReply Dashboard::LogIn(const HttpRequest& request) {
  std::map<std::string, std::string> form;
  if (!ParseForm(request.body, form) || !form.count("password"))
    return Html(LoginHtml("Send the form with a password."), 400);
  if (!PasswordMatches(form["password"], settings_.dashboardPasswordHash)) {
    spdlog::warn("dashboard login refused from {}", request.client);
    return Html(LoginHtml("That password is not right."), 401);
  }
  const std::string token = RandomToken(kSessionTokenBytes);
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Expired sessions go first, so that they do not cost a live one its place at the limit below.
    for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second < now ? sessions_.erase(it) : ++it;
    // The oldest sign-in makes room for a new one.
    if (sessions_.size() >= kMostSessions)
      sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; }));
    // Stored before the cookie is sent, so the redirected request already finds its session.
    sessions_[token] = now + kSessionLength;
  }
  spdlog::info("dashboard login from {}", request.client);
  HttpReply r = Redirect("/dashboard");
  // The cookie's lifetime is the session's, in seconds: 12 hours become 43200.
  r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + token + "; Path=/; Max-Age=" +
                                           std::to_string(std::chrono::seconds(kSessionLength).count()) +
                                           "; HttpOnly; SameSite=Strict");
  return r;
}

HttpReply Dashboard::Figures(bool asJson) {
  DashboardData d;
  try {
    d = GatherDashboard(Db(), Backend::Now());
  } catch (const std::exception& e) {
    // Dropping the connection makes Db() open a new one for the next request instead of reusing
    // one in an unknown state.
    db_.reset();
    spdlog::error("dashboard failed: {}", e.what());
    if (asJson) return InternalError();
    HttpReply r = InternalError();
    r.contentType = "text/plain; charset=utf-8";
    r.body = "The dashboard could not read its figures. See the service's log.";
    return r;
  }
  if (asJson) {
    HttpReply r = JsonReply(DashboardJson(d));
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
  }
  return Html(DashboardHtml(d));
}

HttpReply Dashboard::Handle(const HttpRequest& request) {
  const std::string path = Path(request.target);
  // Answered without a session and without touching the database, so it shows only that the server
  // responds.
  if (path == "/health" && request.method == "GET") return JsonReply({{"success", true}});
  if (path == "/login") {
    if (request.method == "GET") return Html(LoginHtml(""));
    if (request.method == "POST") return LogIn(request);
    return Refusal("Use GET or POST.", 405);
  }
  if (path == "/logout" && request.method == "POST") {
    const std::string token = CookieValue(request.cookie, kCookie);
    {
      std::lock_guard lock(mutex_);
      // Needs no valid session: erasing an unknown or empty token changes nothing.
      sessions_.erase(token);
    }
    HttpReply r = Redirect("/login");
    // A browser replaces a cookie of the same name and path, so Path must match the one set in
    // LogIn; Max-Age=0 then deletes it.
    r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
    return r;
  }
  const bool page = path == "/" || path == "/dashboard" || path == "/dashboard/";
  const bool json = path == "/dashboard.json";
  if (!page && !json) return Refusal("Not found.", 404);
  if (request.method != "GET") return Refusal("Use GET.", 405);
  // A JSON client gets a plain 401, while a browser is sent on to the login form.
  if (!SignedIn(request.cookie)) {
    if (json) return Refusal("Sign in first: POST /login.", 401);
    return Redirect("/login");
  }
  return Figures(json);
}

}  // namespace zf::server
