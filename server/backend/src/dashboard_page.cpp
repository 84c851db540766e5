// The dashboard's page, login page and JSON: figures and SVG charts drawn here, no script,
// readable from phone width up.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "dashboard.h"

namespace zf::server {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Gives month and day in UTC, so day 0 becomes "01-01". The year is left out, which is clear
// enough for a window of a few weeks.
std::string DayLabel(int64_t day) {
  const std::time_t t = static_cast<std::time_t>(day * kSecondsPerDay);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d", tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Formats Unix seconds in UTC to the second: 86400 becomes "1970-01-02 00:00:00".
std::string TimeLabel(int64_t at) {
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Whole values are shown without decimals and others with one: 3.0 gives "3" and 2.5 gives "2.5".
// The value must fit an int64_t, as casting a larger double is undefined.
std::string Number(double v) {
  char buf[32];
  if (v == static_cast<double>(static_cast<int64_t>(v)))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A negative share means that no day qualifies yet and is shown as a dash, not as 0%. Otherwise
// the share is rounded to whole percent: 0.256 gives "26%".
std::string Percent(double share) {
  if (share < 0) return "–";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", share * 100);
  return buf;
}

// The per-day counterpart of d.playMinutes, shared by the chart and the JSON: 12 pings of 5
// seconds make 1 minute.
double PlayMinutes(const DashboardData::Day& d) {
  return static_cast<double>(d.pings * DashboardData::kPingSeconds) / 60.0;
}

// A column chart of one value per day; the SVG scales to its card's width, with room at both
// ends so the first and last day's labels are whole.
std::string DayChart(const std::string& id, const std::vector<DashboardData::Day>& days,
                     double (*value)(const DashboardData::Day&), const char* colour, bool percent = false) {
  // These are viewBox units, not pixels. kTop keeps room for the number above the tallest column
  // and kBottom for the day labels under the axis.
  constexpr double kWidth = 440, kHeight = 160, kTop = 16, kBottom = 20, kSide = 14;
  // Starts at zero, so a chart whose days are all zero ends with high at 0, a case the column
  // height below has to handle.
  double high = 0;
  for (const auto& d : days) high = std::max(high, value(d));
  // Each day gets an equal share of the width: with 14 days, 412 / 14 is about 29.4 units. The
  // list must hold at least one day for this to be a usable number.
  const double slot = (kWidth - 2 * kSide) / static_cast<double>(days.size());
  auto shown = [&](double v) { return percent ? Percent(v) : Number(v); };
  std::ostringstream svg;
  svg << "<svg id=\"" << id << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" role=\"img\" preserveAspectRatio=\"xMidYMid meet\">";
  svg << "<line x1=\"0\" y1=\"" << kHeight - kBottom << "\" x2=\"" << kWidth << "\" y2=\"" << kHeight - kBottom
      << "\" class=\"axis\"/>";
  for (size_t i = 0; i < days.size(); ++i) {
    const double v = std::max(value(days[i]), 0.0);
    // The tallest column fills the 124 units between the margins (160 - 16 - 20) and the others
    // are scaled to it. When every day is zero the heights are 0, which avoids dividing by zero.
    const double h = high > 0 ? (kHeight - kTop - kBottom) * v / high : 0;
    // A column takes the middle 70% of its slot, with 15% free on each side. Half the column's
    // width, 0.35 of the slot, is what centres the texts on it further down.
    const double x = kSide + static_cast<double>(i) * slot + slot * 0.15;
    // In SVG y grows downwards, so a column starts at the axis minus its height. The title element
    // gives the day and value as a tooltip, also for days of zero.
    svg << "<rect x=\"" << x << "\" y=\"" << kHeight - kBottom - h << "\" width=\"" << slot * 0.7 << "\" height=\"" << h
        << "\" fill=\"" << colour << "\"><title>" << DayLabel(days[i].day) << ": " << shown(v) << "</title></rect>";
    // Days of zero get no number, which would otherwise sit on the axis.
    if (v > 0)
      svg << "<text x=\"" << x + slot * 0.35 << "\" y=\"" << kHeight - kBottom - h - 3 << "\" class=\"value\">"
          << shown(v) << "</text>";
    // Only every second day is labelled so that the labels don't run into each other. The last day
    // is labelled in any case; with 14 days it is already one of the odd indexes.
    if (i % 2 == 1 || i + 1 == days.size())
      svg << "<text x=\"" << x + slot * 0.35 << "\" y=\"" << kHeight - 5 << "\" class=\"label\">"
          << DayLabel(days[i].day) << "</text>";
  }
  svg << "</svg>";
  return svg.str();
}

// At most `chars` characters of `text`, never cutting one in half.
std::string Shorten(const std::string& text, size_t chars) {
  // end counts bytes and n counts characters. Each round takes one lead byte and then its UTF-8
  // continuation bytes, those of the form 10xxxxxx, so a two-byte letter counts once.
  size_t end = 0, n = 0;
  while (end < text.size() && n < chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++n;
  }
  // The ellipsis is added only when something was cut off; shorter text comes back unchanged.
  return end < text.size() ? text.substr(0, end) + "…" : text;
}

// A bar per name, longest first.
std::string RankChart(const std::string& id, const std::vector<std::pair<std::string, int64_t>>& rows,
                      const char* colour) {
  // Also guards rows.front() below, which needs at least one row. The paragraph keeps the chart's
  // id, so the element can be found with or without data.
  if (rows.empty()) return "<p class=\"empty\" id=\"" + id + "\">Nothing yet.</p>";
  constexpr double kWidth = 420, kRow = 26, kLabel = 150;
  constexpr size_t kNameChars = 22;
  // The first row sets the scale, so the rows must come sorted with the highest count first;
  // otherwise later bars would run over the edge. The lower bound of 1 avoids dividing by zero.
  const double high = static_cast<double>(std::max<int64_t>(rows.front().second, 1));
  std::ostringstream svg;
  // The height follows the number of rows: ten rows give 260 units.
  svg << "<svg id=\"" << id << "\" viewBox=\"0 0 " << kWidth << ' ' << kRow * static_cast<double>(rows.size())
      << "\" role=\"img\">";
  for (size_t i = 0; i < rows.size(); ++i) {
    const double y = static_cast<double>(i) * kRow;
    // Bars share 230 units (420 - 150 - 40), the last 40 being kept for the count to the right of
    // the bar. A row with half the first row's count gets 115.
    const double w = (kWidth - kLabel - 40) * static_cast<double>(rows[i].second) / high;
    // Shortened before it is escaped: the other way round, the cut could fall inside an escape
    // sequence, and the sequences would count towards the length. Event names come from game
    // posts, so they must be escaped.
    svg << "<text x=\"0\" y=\"" << y + 17 << "\" class=\"name\">" << HtmlEscape(Shorten(rows[i].first, kNameChars))
        << "</text><rect x=\"" << kLabel << "\" y=\"" << y + 4 << "\" width=\"" << w << "\" height=\"" << kRow - 8
        << "\" fill=\"" << colour << "\"/><text x=\"" << kLabel + w + 4 << "\" y=\"" << y + 17 << "\" class=\"count\">"
        << rows[i].second << "</text>";
  }
  svg << "</svg>";
  return svg.str();
}

// Prints the rows in the order given, which GatherDashboard has already sorted. The heading what
// is written as it is, so pass a literal; the names are escaped because they come from stored
// data.
std::string SplitTable(const std::string& id, const char* what, const std::vector<DashboardData::Split>& rows) {
  if (rows.empty()) return "<p class=\"empty\" id=\"" + id + "\">Nothing yet.</p>";
  std::ostringstream t;
  t << "<table id=\"" << id << "\"><tr><th>" << what << "</th><th>active today</th><th>new in " << DashboardData::kDays
    << " days</th></tr>";
  for (const auto& r : rows)
    t << "<tr><td>" << HtmlEscape(Shorten(r.name, 24)) << "</td><td>" << r.activeToday << "</td><td>" << r.newPlayers
      << "</td></tr>";
  t << "</table>";
  return t.str();
}

// Shared by the login page and the dashboard and written into each, as the content policy set in
// dashboard.cpp permits inline styles but no stylesheet from elsewhere. The chart functions rely
// on the class names here for text size and centring.
constexpr const char* kStyle = R"(<style>
body{font-family:system-ui,-apple-system,"DejaVu Sans",sans-serif;margin:0;background:#0f1522;color:#e8ecf4}
header{padding:16px 20px;background:#16213a;display:flex;flex-wrap:wrap;gap:8px;align-items:center;justify-content:space-between}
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
table{width:100%;border-collapse:collapse;font-size:.9rem}
th,td{text-align:left;padding:4px 6px;border-bottom:1px solid #2c3957}
th{color:#9aa6bf;font-weight:normal}
button,input{font:inherit;padding:8px 12px;border-radius:8px;border:1px solid #44506b;background:#1b2742;color:#e8ecf4}
form.login{max-width:360px;margin:12vh auto;padding:20px;background:#1b2742;border-radius:12px;display:grid;gap:12px}
.problem{color:#ff8a8a}
</style>)";

}  // namespace

// Replaces the five characters that mean something in HTML, both quotes included, so that the text
// also holds inside a quoted attribute. It goes through the input once, so the ampersands it
// writes itself are not escaped again. Escaping the same text twice would show the sequences to
// the reader.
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

// The form posts to /login with a field called password, the name that Dashboard::LogIn looks for,
// so the two must change together.
std::string LoginHtml(std::string_view problem) {
  std::ostringstream html;
  html << R"(<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Zanfara dashboard: sign in</title>)"
       << kStyle << R"(</head><body><form class="login" method="post" action="/login">
<h1>Zanfara dashboard</h1>)";
  // An empty problem, as on a first visit, leaves the paragraph out.
  if (!problem.empty()) html << "<p class=\"problem\" id=\"problem\">" << HtmlEscape(problem) << "</p>";
  html << R"(<label for="password">Operator password</label>
<input id="password" name="password" type="password" autocomplete="current-password" required autofocus>
<button type="submit">Sign in</button></form></body></html>
)";
  return html.str();
}

// Builds the page from top to bottom into one stream, so the order of the calls below is the order
// on screen. It reads d.days.back() and therefore needs at least one day. A rolledUpUntil of 0 is
// shown as "nothing yet" rather than as a time in 1970.
std::string DashboardHtml(const DashboardData& d) {
  std::ostringstream html;
  // The refresh tag reloads the page every 60 seconds; with no script on the page, this is what
  // keeps the figures current.
  html << R"(<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="refresh" content="60">
<title>Zanfara dashboard</title>)"
       << kStyle << R"(</head><body>
<header><div><h1>Zanfara dashboard</h1><p>The last )"
       << DashboardData::kDays << " days, in UTC; figures up to <span id=\"rolled-up-until\">"
       << (d.rolledUpUntil > 0 ? TimeLabel(d.rolledUpUntil) : "nothing yet")
       << R"(</span>. JSON: <a href="/dashboard.json" style="color:#8fb4ff">/dashboard.json</a></p></div>
<form method="post" action="/logout"><button type="submit">Sign out</button></form></header>
<div class="figures">)";
  // Writes value and label without escaping, which holds as long as callers pass literals and the
  // output of Number or Percent. Text from the database would need HtmlEscape first.
  auto figure = [&](const char* id, const std::string& value, const char* label) {
    html << "<div class=\"figure\"><b id=\"" << id << "\">" << value << "</b><span>" << label << "</span></div>";
  };
  // total.active already holds today's count only, unlike most other totals, which are sums over
  // the window.
  figure("total-active-players", Number(static_cast<double>(d.total.active)), "active players today");
  // Read from the last day because total.returning is a sum over the window and would count a
  // player once per day of return.
  figure("total-returning-players", Number(static_cast<double>(d.days.back().returning)), "returning players today");
  figure("total-new-players", Number(static_cast<double>(d.total.newPlayers)), "new players");
  figure("retention-d1", Percent(d.retentionD1), "day-1 retention");
  figure("retention-d7", Percent(d.retentionD7), "day-7 retention");
  figure("total-play-minutes", Number(d.playMinutes), "minutes played");
  figure("total-engaged-players", Number(static_cast<double>(d.total.engagedPlayers)), "engaged players (3+ min)");
  figure("total-game-starts", Number(static_cast<double>(d.total.engagementUsers)), "game starts");
  figure("total-bot-matches", Number(static_cast<double>(d.total.botMatches)), "bot matches");
  figure("total-goals", Number(static_cast<double>(d.total.goals)), "goals in bot matches");
  figure("total-refused", Number(static_cast<double>(d.total.refused)), "match results refused");
  figure("total-events", Number(static_cast<double>(d.total.events)), "events");
  html << "</div><main>";
  // The chart is finished HTML and is inserted as it stands, so its builder has to do the
  // escaping.
  auto section = [&](const char* title, const std::string& chart) {
    html << "<section><h2>" << title << "</h2>" << chart << "</section>";
  };
  using Day = DashboardData::Day;
  // DayChart takes a plain function pointer. These lambdas convert to one because they capture
  // nothing; adding a capture would stop the code from compiling.
  section("Active players per day",
          DayChart(
              "chart-active-players", d.days, [](const Day& x) { return static_cast<double>(x.active); }, "#5b8cff"));
  section("New players per day",
          DayChart(
              "chart-new-players", d.days, [](const Day& x) { return static_cast<double>(x.newPlayers); }, "#39c48a"));
  section("Returning players per day", DayChart(
                                           "chart-returning-players", d.days,
                                           [](const Day& x) { return static_cast<double>(x.returning); }, "#8fb4ff"));
  // Shows every day of the window, including the latest ones, whose players have not yet had a
  // full later day to return. The retention figure above leaves those days out, so the columns
  // need not average to it.
  section("Day-1 retention by first day",
          DayChart(
              "chart-retention-d1", d.days,
              [](const Day& x) {
                // A day without new players gives 0 instead of dividing by zero, so it looks the
                // same as a day from which nobody came back.
                return x.newPlayers ? static_cast<double>(x.retainedD1) / static_cast<double>(x.newPlayers) : 0.0;
              },
              "#f0b23e", true));
  section("Day-7 retention by first day",
          DayChart(
              "chart-retention-d7", d.days,
              [](const Day& x) {
                // The share of that day's new players seen again seven days later: 10 of 40 gives
                // 0.25, labelled "25%" because of the percent flag below.
                return x.newPlayers ? static_cast<double>(x.retainedD7) / static_cast<double>(x.newPlayers) : 0.0;
              },
              "#e07b39", true));
  section("Minutes played per day", DayChart("chart-play-minutes", d.days, PlayMinutes, "#f0b23e"));
  section("Bot matches per day",
          DayChart(
              "chart-bot-matches", d.days, [](const Day& x) { return static_cast<double>(x.botMatches); }, "#ff6b6b"));
  section("Goals per day",
          DayChart(
              "chart-goals", d.days, [](const Day& x) { return static_cast<double>(x.goals); }, "#4fd1e8"));
  section("Events per day",
          DayChart(
              "chart-events", d.days, [](const Day& x) { return static_cast<double>(x.events); }, "#b07cff"));
  // Both tables show today's active players beside the new players of the whole window, so the
  // second number can be the larger one.
  section("Players by version", SplitTable("table-versions", "version", d.versions));
  section("Players by platform", SplitTable("table-platforms", "platform", d.platforms));
  // The query behind topEvents and topPopups sorts by falling count, as RankChart needs for its
  // scale.
  section("Top events", RankChart("chart-top-events", d.topEvents, "#b07cff"));
  section("Top popups", RankChart("chart-top-popups", d.topPopups, "#f0b23e"));
  html << "</main></body></html>\n";
  return html.str();
}

// Gives the page's data under its own key names, which clients may depend on. Strings go in
// unescaped, because the JSON library does its own quoting and HTML escaping would alter them. The
// dates have no year, as they come from DayLabel.
nlohmann::json DashboardJson(const DashboardData& d) {
  // Created as an array so that an empty list is written as [] and not as null; the helpers below
  // do the same.
  nlohmann::json days = nlohmann::json::array();
  for (const auto& day : d.days)
    days.push_back({{"date", DayLabel(day.day)},
                    {"active_players", day.active},
                    {"new_players", day.newPlayers},
                    {"returning_players", day.returning},
                    {"retained_d1", day.retainedD1},
                    {"retained_d7", day.retainedD7},
                    {"game_starts", day.engagementUsers},
                    {"engaged_players", day.engagedPlayers},
                    {"play_minutes", PlayMinutes(day)},
                    {"events", day.events},
                    {"bot_matches", day.botMatches},
                    {"goals", day.goals},
                    {"refused_results", day.refused}});
  // Turns name and count pairs into objects, keeping their order, so the highest count stays
  // first.
  auto list = [](const auto& pairs) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [name, n] : pairs) out.push_back({{"name", name}, {"count", n}});
    return out;
  };
  auto splits = [](const std::vector<DashboardData::Split>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : rows)
      out.push_back({{"name", r.name}, {"active_today", r.activeToday}, {"new", r.newPlayers}});
    return out;
  };
  // An unknown share, held as a negative number, becomes null, so that a client can't take -1 for
  // a real value.
  auto share = [](double v) { return v < 0 ? nlohmann::json() : nlohmann::json(v); };
  // In the totals active_players is today's count, while returning_players is the sum over the
  // window and so differs from the page's figure for today. Minutes played are not rounded here,
  // whereas the page shows at most one decimal.
  return {{"success", true},
          {"rolled_up_until", d.rolledUpUntil},
          {"days", days},
          {"top_events", list(d.topEvents)},
          {"top_popups", list(d.topPopups)},
          {"versions", splits(d.versions)},
          {"platforms", splits(d.platforms)},
          {"retention_d1", share(d.retentionD1)},
          {"retention_d7", share(d.retentionD7)},
          {"totals",
           {{"active_players", d.total.active},
            {"new_players", d.total.newPlayers},
            {"returning_players", d.total.returning},
            {"game_starts", d.total.engagementUsers},
            {"engaged_players", d.total.engagedPlayers},
            {"play_minutes", d.playMinutes},
            {"events", d.total.events},
            {"bot_matches", d.total.botMatches},
            {"goals", d.total.goals},
            {"refused_results", d.total.refused}}}};
}

}  // namespace zf::server
