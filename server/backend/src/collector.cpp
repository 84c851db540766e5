/*
 * Takes in URL-encoded event and engagement posts, stores them, and turns them with the bot-match
 * records into daily figures for a dashboard. Post checks the form before it borrows a connection,
 * then writes either a row in events or a counter in engagement. Gather reads both tables and
 * matches back over a window of UTC days, with no filter on the game. DashboardJson and
 * DashboardPage each call Gather afresh and render the same DashboardData, one as JSON, the other
 * as HTML with inline SVG charts.
 */
#include "collector.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zf::server {

namespace {

// Counted in bytes, so a name in a multi-byte script reaches the limit with fewer characters.
constexpr size_t kMaxFieldBytes = 128;
// The queries in Gather repeat these as the literals 86400 and 24, so the units must agree in both
// places.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600;

// The engagement posts and the kind each is counted under.
const std::map<std::string_view, std::string_view> kEngagementKinds = {
    {"add_engagement_user", "user"}, {"add_engagement", "ping"}, {"add_engaged_user", "engaged"}};

// The key must be present even when allowEmpty is set: a blank player_id passes, a form without
// one is refused.
bool FieldOk(const std::map<std::string, std::string>& form, const char* key, bool allowEmpty) {
  const auto it = form.find(key);
  return it != form.end() && it->second.size() <= kMaxFieldBytes && (allowEmpty || !it->second.empty());
}

// Takes a day number counted from 1970-01-01 in UTC and gives month and day: 19723 becomes "01-01"
// (1 January 2024). The year is dropped.
std::string DayLabel(int64_t day) {
  const std::time_t t = static_cast<std::time_t>(day * kSecondsPerDay);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d", tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both quote
// characters are covered too, which lets the result stand inside an attribute value.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A bad form or field answers 400 and an unknown route 404, both before any connection is
// borrowed. Anything thrown from storage ends in the catch below as an internal error.
HttpReply Collector::Post(std::string_view route, std::string_view formBody) {
  std::map<std::string, std::string> form;
  if (!ParseForm(formBody, form)) return Refusal("The form is not URL-encoded.", 400);
  try {
    if (route == "add_event") {
      if (!FieldOk(form, "game_id", false) || !FieldOk(form, "event", false) || !FieldOk(form, "player_id", true))
        return Refusal("Send game_id, event and player_id, each at most 128 bytes.", 400);
      auto c = pool_.Borrow();
      // The checks above proved that these keys exist, so operator[] only reads here and adds no
      // blank entries. The time is the service's clock, not one sent by the client.
      c->Query(
          "INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('collector', $1, $2, $3, $4)",
          {form["game_id"], form["event"], form["player_id"], static_cast<int64_t>(std::time(nullptr))});
      return JsonReply({{"success", true}});
    }
    if (route == "add_design_event") {
      // The game statistics client's design events ("Game:Start"), kept beside the named events.
      if (!FieldOk(form, "game_key", false) || !FieldOk(form, "event_id", false) || !FieldOk(form, "player_id", true))
        return Refusal("Send game_key, event_id and player_id, each at most 128 bytes.", 400);
      auto c = pool_.Borrow();
      // The source 'design' keeps these rows out of the dashboard, whose event queries select
      // 'collector' only.
      c->Query("INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('design', $1, $2, $3, $4)",
               {form["game_key"], form["event_id"], form["player_id"], static_cast<int64_t>(std::time(nullptr))});
      return JsonReply({{"success", true}});
    }
    // The route is looked up before the version is checked, so an unknown route gets 404 whatever
    // its form holds.
    const auto kind = kEngagementKinds.find(route);
    if (kind == kEngagementKinds.end()) return Refusal("Unknown request.", 404);
    if (!FieldOk(form, "version", false)) return Refusal("Send version (the game id), at most 128 bytes.", 400);
    auto c = pool_.Borrow();
    // One row holds the count for a game, kind and hour; the first post inserts it with 1 and
    // later ones add to it in the same statement, so simultaneous posts lose no count. The
    // conflict clause needs a unique key on exactly these three columns. No player is stored, so
    // the figures count posts. The hour is Unix time divided by 3600: 1704070800 falls in hour
    // 473353.
    c->Query(
        "INSERT INTO engagement (game_id, kind, hour, count) VALUES ($1, $2, $3, 1) "
        "ON CONFLICT (game_id, kind, hour) DO UPDATE SET count = engagement.count + 1",
        {form["version"], kind->second, static_cast<int64_t>(std::time(nullptr)) / kSecondsPerHour});
    return JsonReply({{"success", true}});
  } catch (const std::exception& e) {
    // The route comes from the request, so at most 64 bytes of it reach the log. The exception's
    // text is logged, not sent to the client.
    spdlog::error("collector {} failed: {}", std::string(route).substr(0, 64), e.what());
    return InternalError();
  }
}

// The window ends with the day containing `now` and includes it, hence the + 1: with a kDays of 7
// and today 19723, it would run from 19717 to 19723.
DashboardData Collector::Gather(int64_t now) {
  DashboardData d;
  const int64_t today = now / kSecondsPerDay;
  const int64_t first = today - DashboardData::kDays + 1;
  // Every day gets an entry up front, so days without rows still appear as zeros and day - first
  // is a valid index.
  for (int64_t day = first; day <= today; ++day) d.days.push_back({.day = day});
  // Null means outside the window. The queries set only a lower bound, so a row stamped after
  // today, for instance when midnight passes after `now` was taken, can come back and must be
  // skipped. The pointers stay valid because d.days no longer grows.
  auto at = [&](int64_t day) -> DashboardData::Day* {
    return day < first || day > today ? nullptr : &d.days[static_cast<size_t>(day - first)];
  };
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  // Integer division turns the stored hour into a day number: hour 473353 / 24 is day 19723. The
  // lower bound is the first hour of the first day.
  for (const auto& r :
       c->Query("SELECT hour / 24, kind, SUM(count) FROM engagement WHERE hour >= $1 GROUP BY hour / 24, kind",
                {first * 24})) {
    auto* day = at(r.integer(0));
    if (!day) continue;
    const std::string& kind = r.text(1);
    const int64_t n = r.integer(2);
    if (kind == "user") day->newPlayers += n;
    if (kind == "engaged") day->engagedPlayers += n;
    if (kind == "ping") day->pings += n;
  }
  for (const auto& r :
       c->Query("SELECT created_at / 86400, COUNT(*) FROM events WHERE source = 'collector' AND created_at >= $1 "
                "GROUP BY created_at / 86400",
                {first * kSecondsPerDay}))
    if (auto* day = at(r.integer(0))) day->events += r.integer(1);
  // A match counts on the day it ended. One whose ended_at is NULL fails the comparison and is
  // left out.
  for (const auto& r : c->Query(
           "SELECT ended_at / 86400, COUNT(*), SUM(goals) FROM matches WHERE ended_at >= $1 GROUP BY ended_at / 86400",
           {first * kSecondsPerDay}))
    if (auto* day = at(r.integer(0))) {
      day->botMatches += r.integer(1);
      day->goals += r.integer(2);
    }
  // `where` is pasted into the SQL text, so pass only fixed conditions such as the two below;
  // values go through the numbered parameters. Sorting ties by name keeps the order steady between
  // reloads.
  auto top = [&](const char* where) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& r : c->Query(std::string("SELECT event, COUNT(*) FROM events WHERE source = 'collector' AND "
                                              "created_at >= $1 AND ") +
                                      where + " GROUP BY event ORDER BY 2 DESC, event LIMIT $2",
                                  {first * kSecondsPerDay, DashboardData::kTopCount}))
      out.emplace_back(r.text(0), r.integer(1));
    return out;
  };
  // The two conditions split the named events by prefix, so popups don't take places in the
  // general list.
  d.topEvents = top("event NOT LIKE 'popup:%'");
  d.topPopups = top("event LIKE 'popup:%'");
  // Drops the six characters of "popup:", so "popup:shop" shows as "shop". The LIKE pattern
  // guarantees the prefix, which keeps substr within the string.
  for (auto& [name, n] : d.topPopups) name = name.substr(6);
  tx.Commit();
  // Totals are summed from the daily entries rather than queried again, so they match the charts.
  for (const auto& day : d.days) {
    d.total.newPlayers += day.newPlayers;
    d.total.engagedPlayers += day.engagedPlayers;
    d.total.pings += day.pings;
    d.total.events += day.events;
    d.total.botMatches += day.botMatches;
    d.total.goals += day.goals;
  }
  // Play time is estimated from pings, each standing for kPingSeconds of play. If that were 30,
  // five pings would give 2.5 minutes.
  d.playMinutes = static_cast<double>(d.total.pings * DashboardData::kPingSeconds) / 60.0;
  return d;
}

// Days are listed oldest first, including those with nothing recorded. Each day's play_minutes
// uses the same ping conversion as the total.
HttpReply Collector::DashboardJson(int64_t now) {
  try {
    const DashboardData d = Gather(now);
    nlohmann::json days = nlohmann::json::array();
    for (const auto& day : d.days)
      days.push_back({{"date", DayLabel(day.day)},
                      {"new_players", day.newPlayers},
                      {"engaged_players", day.engagedPlayers},
                      {"play_minutes", static_cast<double>(day.pings * DashboardData::kPingSeconds) / 60.0},
                      {"events", day.events},
                      {"bot_matches", day.botMatches},
                      {"goals", day.goals}});
    auto list = [](const auto& pairs) {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& [name, n] : pairs) out.push_back({{"name", name}, {"count", n}});
      return out;
    };
    return JsonReply({{"success", true},
                      {"days", days},
                      {"top_events", list(d.topEvents)},
                      {"top_popups", list(d.topPopups)},
                      {"totals",
                       {{"new_players", d.total.newPlayers},
                        {"engaged_players", d.total.engagedPlayers},
                        {"play_minutes", d.playMinutes},
                        {"events", d.total.events},
                        {"bot_matches", d.total.botMatches},
                        {"goals", d.total.goals}}}});
  } catch (const std::exception& e) {
    spdlog::error("dashboard failed: {}", e.what());
    return InternalError();
  }
}

namespace {

std::string Number(double v) {
  char buf[32];
  if (v == static_cast<double>(static_cast<int64_t>(v)))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A column chart of one value per day; the SVG scales to its card's width.
std::string DayChart(const std::string& id, const std::vector<DashboardData::Day>& days,
                     double (*value)(const DashboardData::Day&), const char* colour) {
  // The tallest column is 160 - 16 - 20 = 124 units high; the top margin leaves room for its value
  // and the bottom one for the dates.
  constexpr double kWidth = 420, kHeight = 160, kTop = 16, kBottom = 20;
  double high = 0;
  for (const auto& d : days) high = std::max(high, value(d));
  // `days` must not be empty, since its size is the divisor; Gather fills it with one entry per
  // day of the window.
  const double slot = kWidth / static_cast<double>(days.size());
  std::ostringstream svg;
  svg << "<svg id=\"" << id << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" role=\"img\" preserveAspectRatio=\"xMidYMid meet\">";
  svg << "<line x1=\"0\" y1=\"" << kHeight - kBottom << "\" x2=\"" << kWidth << "\" y2=\"" << kHeight - kBottom
      << "\" class=\"axis\"/>";
  for (size_t i = 0; i < days.size(); ++i) {
    const double v = value(days[i]);
    // When every value is zero, `high` is zero as well, and the check avoids dividing by it. With
    // a high of 50, a value of 25 gives a column of 62 units.
    const double h = high > 0 ? (kHeight - kTop - kBottom) * v / high : 0;
    // A column fills 70% of its slot with 15% free on either side, so x + slot * 0.35 below is its
    // centre, where the texts are anchored.
    const double x = static_cast<double>(i) * slot + slot * 0.15;
    svg << "<rect x=\"" << x << "\" y=\"" << kHeight - kBottom - h << "\" width=\"" << slot * 0.7 << "\" height=\"" << h
        << "\" fill=\"" << colour << "\"><title>" << DayLabel(days[i].day) << ": " << Number(v) << "</title></rect>";
    if (v > 0)
      svg << "<text x=\"" << x + slot * 0.35 << "\" y=\"" << kHeight - kBottom - h - 3 << "\" class=\"value\">"
          << Number(v) << "</text>";
    // Dates go under every second column so that they don't crowd, and always under the last one.
    if (i % 2 == 1 || i + 1 == days.size())
      svg << "<text x=\"" << x + slot * 0.35 << "\" y=\"" << kHeight - 5 << "\" class=\"label\">"
          << DayLabel(days[i].day) << "</text>";
  }
  svg << "</svg>";
  return svg.str();
}

// At most `chars` characters of `text`, never cutting one in half.
std::string Shorten(const std::string& text, size_t chars) {
  size_t end = 0, n = 0;
  while (end < text.size() && n < chars) {
    // Steps over a lead byte, then over the UTF-8 continuation bytes (10xxxxxx) that belong to it,
    // so a two-byte "é" counts once. `end` counts bytes and `n` characters.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++n;
  }
  // The ellipsis comes on top of the limit, so a shortened text has chars + 1 characters.
  return end < text.size() ? text.substr(0, end) + "…" : text;
}

// A bar per name, longest first.
std::string RankChart(const std::string& id, const std::vector<std::pair<std::string, int64_t>>& rows,
                      const char* colour) {
  // The placeholder keeps the chart's id, and returning here protects rows.front() below.
  if (rows.empty()) return "<p class=\"empty\" id=\"" + id + "\">Nothing yet.</p>";
  constexpr double kWidth = 420, kRow = 26, kLabel = 150;
  constexpr size_t kNameChars = 22;
  // The first row is the largest because Gather's query sorts by descending count. It is at least
  // 1, as a group exists only where there are events, so the division below is sound.
  const double high = static_cast<double>(rows.front().second);
  std::ostringstream svg;
  svg << "<svg id=\"" << id << "\" viewBox=\"0 0 " << kWidth << ' ' << kRow * static_cast<double>(rows.size())
      << "\" role=\"img\">";
  for (size_t i = 0; i < rows.size(); ++i) {
    const double y = static_cast<double>(i) * kRow;
    // Bars share 420 - 150 - 40 = 230 units, the 40 being kept for the count to their right. A row
    // with 30 against a high of 60 gets 115.
    const double w = (kWidth - kLabel - 40) * static_cast<double>(rows[i].second) / high;
    // Names come from posted forms and need escaping. Shortening comes first, as cutting escaped
    // text could split an entity.
    svg << "<text x=\"0\" y=\"" << y + 17 << "\" class=\"name\">" << HtmlEscape(Shorten(rows[i].first, kNameChars))
        << "</text><rect x=\"" << kLabel << "\" y=\"" << y + 4 << "\" width=\"" << w << "\" height=\"" << kRow - 8
        << "\" fill=\"" << colour << "\"/><text x=\"" << kLabel + w + 4 << "\" y=\"" << y + 17 << "\" class=\"count\">"
        << rows[i].second << "</text>";
  }
  svg << "</svg>";
  return svg.str();
}

}  // namespace

HttpReply Collector::DashboardPage(int64_t now) {
  DashboardData d;
  try {
    d = Gather(now);
  } catch (const std::exception& e) {
    spdlog::error("dashboard failed: {}", e.what());
    // Keeps the internal error reply but swaps its type and body for plain text, as this route is
    // read in a browser.
    HttpReply r = InternalError();
    r.contentType = "text/plain; charset=utf-8";
    r.body = "The dashboard could not read its figures. See the service's log.";
    return r;
  }
  std::ostringstream html;
  // The page reloads itself every 60 seconds, and each load runs Gather's queries again.
  html << R"(<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="refresh" content="60">
<title>Zanfara dashboard</title>
<style>
body{font-family:system-ui,-apple-system,"DejaVu Sans",sans-serif;margin:0;background:#0f1522;color:#e8ecf4}
header{padding:16px 20px;background:#16213a}
h1{margin:0;font-size:1.3rem}
header p{margin:4px 0 0;color:#9aa6bf;font-size:.85rem}
main{display:grid;gap:14px;padding:14px;grid-template-columns:repeat(auto-fit,minmax(300px,1fr))}
.figures{display:grid;gap:10px;grid-template-columns:repeat(auto-fit,minmax(140px,1fr));padding:14px 14px 0}
.figure{background:#1b2742;border-radius:10px;padding:12px}
.figure b{display:block;font-size:1.6rem}
.figure span{color:#9aa6bf;font-size:.8rem}
section{background:#1b2742;border-radius:10px;padding:12px 14px}
h2{font-size:1rem;margin:0 0 8px}
svg{width:100%;height:auto;display:block}
.axis{stroke:#44506b}
.label,.value{fill:#9aa6bf;font-size:12px;text-anchor:middle}
.value{fill:#e8ecf4}
.name,.count{fill:#e8ecf4;font-size:13px}
.empty{color:#9aa6bf}
</style></head><body>
<header><h1>Zanfara dashboard</h1><p>The last )"
       << DashboardData::kDays
       << R"( days, in UTC. JSON: <a href="/dashboard.json" style="color:#8fb4ff">/dashboard.json</a></p></header>
<div class="figures">)";
  // Writes the value as it stands, without escaping; the calls below pass text made by Number.
  auto figure = [&](const char* id, const std::string& value, const char* label) {
    html << "<div class=\"figure\"><b id=\"" << id << "\">" << value << "</b><span>" << label << "</span></div>";
  };
  figure("total-new-players", Number(static_cast<double>(d.total.newPlayers)), "new players");
  figure("total-engaged-players", Number(static_cast<double>(d.total.engagedPlayers)), "engaged players (3+ min)");
  figure("total-play-minutes", Number(d.playMinutes), "minutes played");
  figure("total-events", Number(static_cast<double>(d.total.events)), "events");
  figure("total-bot-matches", Number(static_cast<double>(d.total.botMatches)), "bot matches");
  figure("total-goals", Number(static_cast<double>(d.total.goals)), "goals in bot matches");
  html << "</div><main>";
  // The chart is finished markup and goes in raw; RankChart has already escaped the names inside
  // it.
  auto section = [&](const char* title, const std::string& chart) {
    html << "<section><h2>" << title << "</h2>" << chart << "</section>";
  };
  // DayChart takes a plain function pointer, so these lambdas must stay without captures.
  section("New players per day",
          DayChart(
              "chart-new-players", d.days,
              [](const DashboardData::Day& x) { return static_cast<double>(x.newPlayers); }, "#5b8cff"));
  section("Engaged players per day",
          DayChart(
              "chart-engaged-players", d.days,
              [](const DashboardData::Day& x) { return static_cast<double>(x.engagedPlayers); }, "#39c48a"));
  section("Minutes played per day", DayChart(
                                        "chart-play-minutes", d.days,
                                        [](const DashboardData::Day& x) {
                                          return static_cast<double>(x.pings * DashboardData::kPingSeconds) / 60.0;
                                        },
                                        "#f0b23e"));
  section("Events per day", DayChart(
                                "chart-events", d.days,
                                [](const DashboardData::Day& x) { return static_cast<double>(x.events); }, "#b07cff"));
  section("Bot matches per day",
          DayChart(
              "chart-bot-matches", d.days,
              [](const DashboardData::Day& x) { return static_cast<double>(x.botMatches); }, "#ff6b6b"));
  section("Goals per day", DayChart(
                               "chart-goals", d.days,
                               [](const DashboardData::Day& x) { return static_cast<double>(x.goals); }, "#4fd1e8"));
  section("Top events", RankChart("chart-top-events", d.topEvents, "#b07cff"));
  section("Top popups", RankChart("chart-top-popups", d.topPopups, "#f0b23e"));
  html << "</main></body></html>\n";
  HttpReply reply;
  reply.contentType = "text/html; charset=utf-8";
  reply.body = html.str();
  return reply;
}

}  // namespace zf::server
