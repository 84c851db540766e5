// The headless report: plain text for people, JSON for tools.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "runner/headless_app.h"

namespace zf {

// The share is of the time either side held the ball, not of the whole match: 30 s for Red and 20
// s for Blue give 60 and 40, however long the ball was free. With no possession at all both sides
// get 0, which also avoids dividing by zero.
double MatchReport::PossessionPercent(Side side) const {
  const double total = red.possessionSeconds + blue.possessionSeconds;
  if (total <= 0.0) return 0.0;
  return 100.0 * (side == Side::Red ? red.possessionSeconds : blue.possessionSeconds) / total;
}

namespace {

// Formats seconds as minutes and two-digit seconds, rounding down. The small addition keeps a
// value just under a whole second from losing that second: 59.9999999 becomes 60 and prints as
// 1:00, not 0:59.
std::string Clock(double seconds) {
  const int s = static_cast<int>(std::floor(seconds + 1e-6));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// Needs the whole report besides the side's own figures, because a possession share depends on
// both sides.
nlohmann::json SideJson(const MatchReport& r, const SideStats& s, Side side) {
  nlohmann::json out = {{"shots", s.shots},
                        {"shots_on_target", s.shotsOnTarget},
                        {"pass_attempts", s.passAttempts},
                        {"passes_completed", s.passesCompleted},
                        {"tackles_won", s.tacklesWon},
                        {"keeper_saves", s.keeperSaves}};
  // The key is left out when possession is not known, so a reader can tell that from a real 0.
  // Scaling by ten around the rounding keeps one decimal: 45.678 becomes 456.78, then 457, then
  // 45.7.
  if (r.possessionKnown) out["possession_percent"] = std::round(r.PossessionPercent(side) * 10.0) / 10.0;
  return out;
}

// The JSON meant for output: times are rounded and possession is a percentage, so the exact values
// cannot be recovered from it. Passing a report between processes goes through ReportToWire
// instead.
nlohmann::json ReportJson(const MatchReport& r) {
  nlohmann::json goals = nlohmann::json::array();
  for (auto& g : r.goals)
    goals.push_back({{"game_time", std::round(g.gameTime * 10.0) / 10.0},
                     {"scorer", g.scorer},
                     {"scorer_team", SideName(g.scorerTeam)},
                     {"side", SideName(g.side)},
                     {"own_goal", g.ownGoal}});
  return {{"seed", r.seed},
          {"red_score", r.redScore},
          {"blue_score", r.blueScore},
          {"goals", goals},
          {"red", SideJson(r, r.red, Side::Red)},
          {"blue", SideJson(r, r.blue, Side::Blue)},
          {"longest_untouched_seconds", std::round(r.longestUntouchedSeconds * 10.0) / 10.0},
          {"frames", r.frames},
          {"game_seconds", std::round(r.gameSeconds * 100.0) / 100.0},
          {"reached_result", r.reachedResult},
          {"returned_to_menu", r.returnedToMenu},
          {"coins", r.coinText},
          {"xp", r.xpText}};
}

// The name is padded to five characters so that the figures of both sides line up. The buffer is
// reused for possession, so its first text has to reach the stream before that.
void SideLines(std::ostringstream& out, const MatchReport& r, Side side, const SideStats& s) {
  char buf[200];
  std::snprintf(
      buf, sizeof buf, "%-5s shots %d (on target %d), passes completed %d of %d, tackles won %d, keeper saves %d",
      SideName(side).c_str(), s.shots, s.shotsOnTarget, s.passesCompleted, s.passAttempts, s.tacklesWon, s.keeperSaves);
  out << buf;
  if (r.possessionKnown) {
    std::snprintf(buf, sizeof buf, ", possession %.0f%%", r.PossessionPercent(side));
    out << buf;
  }
  out << "\n";
}

/// A goal's side as a match process wrote it; anything else is a broken report.
Side WireSide(const std::string& name) {
  // Throwing lets one bad goal reject the whole report: ReportFromWire catches it together with
  // the JSON library's errors.
  if (const std::optional<Side> side = ParseSide(name)) return *side;
  throw std::invalid_argument("unknown side \"" + name + "\"");
}

// Carries possession as raw seconds, since the percentage can be worked out again only from both
// sides' times. The keys are shorter than those of SideJson and must match the ones SideFromWire
// reads.
nlohmann::json SideWire(const SideStats& s) {
  return {{"shots", s.shots},
          {"shots_on_target", s.shotsOnTarget},
          {"pass_attempts", s.passAttempts},
          {"passes", s.passesCompleted},
          {"tackles", s.tacklesWon},
          {"saves", s.keeperSaves},
          {"possession", s.possessionSeconds}};
}

// A missing key or a value of the wrong type throws instead of leaving a zero that would look like
// a real count.
SideStats SideFromWire(const nlohmann::json& j) {
  SideStats s;
  s.shots = j.at("shots").get<int>();
  s.shotsOnTarget = j.at("shots_on_target").get<int>();
  s.passAttempts = j.at("pass_attempts").get<int>();
  s.passesCompleted = j.at("passes").get<int>();
  s.tacklesWon = j.at("tackles").get<int>();
  s.keeperSaves = j.at("saves").get<int>();
  s.possessionSeconds = j.at("possession").get<double>();
  return s;
}

}  // namespace

// Numbers go out unrounded, and wall time is included, unlike in the output JSON. Each key here
// has its counterpart in ReportFromWire; one renamed or dropped on this side alone makes the
// reader refuse the report.
std::string ReportToWire(const MatchReport& r) {
  nlohmann::json goals = nlohmann::json::array();
  for (const GoalRecord& g : r.goals)
    goals.push_back({{"time", g.gameTime},
                     {"scorer", g.scorer},
                     {"team", SideName(g.scorerTeam)},
                     {"side", SideName(g.side)},
                     {"own", g.ownGoal}});
  return nlohmann::json{{"seed", r.seed},
                        {"red_score", r.redScore},
                        {"blue_score", r.blueScore},
                        {"goals", goals},
                        {"red", SideWire(r.red)},
                        {"blue", SideWire(r.blue)},
                        {"untouched", r.longestUntouchedSeconds},
                        {"frames", r.frames},
                        {"game_seconds", r.gameSeconds},
                        {"wall_seconds", r.wallSeconds},
                        {"reached_result", r.reachedResult},
                        {"returned_to_menu", r.returnedToMenu},
                        {"coins", r.coinText},
                        {"xp", r.xpText}}
      .dump();
}

// Either a full report comes back or none: any failure while parsing or reading a field is logged
// and yields an empty result, so callers never see a half-filled report. Unknown extra keys are
// ignored.
std::optional<MatchReport> ReportFromWire(const std::string& text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    MatchReport r;
    r.seed = j.at("seed").get<uint64_t>();
    r.redScore = j.at("red_score").get<int>();
    r.blueScore = j.at("blue_score").get<int>();
    // The two sides of a goal are read differently. The scorer's team may be absent, as for a goal
    // by nobody, so a name that does not parse becomes no team; the credited side is required, so
    // there the same name throws.
    for (const auto& g : j.at("goals"))
      r.goals.push_back({g.at("time").get<double>(), g.at("scorer").get<std::string>(),
                         ParseSide(g.at("team").get<std::string>()), WireSide(g.at("side").get<std::string>()),
                         g.at("own").get<bool>()});
    r.red = SideFromWire(j.at("red"));
    r.blue = SideFromWire(j.at("blue"));
    r.longestUntouchedSeconds = j.at("untouched").get<double>();
    r.frames = j.at("frames").get<int>();
    r.gameSeconds = j.at("game_seconds").get<double>();
    r.wallSeconds = j.at("wall_seconds").get<double>();
    r.reachedResult = j.at("reached_result").get<bool>();
    r.returnedToMenu = j.at("returned_to_menu").get<bool>();
    r.coinText = j.at("coins").get<std::string>();
    r.xpText = j.at("xp").get<std::string>();
    return r;
  } catch (const std::exception& e) {  // the JSON's own errors and an unknown side
    Log::Error(std::string("A match report from another process could not be read: ") + e.what());
    return std::nullopt;
  }
}

std::string FormatReport(const MatchReport& r, bool json) {
  // The dump has no indentation, so each report takes exactly one line and several in a row can be
  // read line by line.
  if (json) return ReportJson(r).dump() + "\n";
  std::ostringstream out;
  out << "Bot match, seed " << r.seed << (r.reachedResult ? "" : " (did not reach the result screen)") << "\n";
  if (r.goals.empty()) out << "No goals.\n";
  for (auto& g : r.goals) {
    // The side named first is the one credited with the goal, and the one in brackets is the
    // scorer's own, so the two differ for an own goal.
    out << "  " << Clock(g.gameTime) << "  " << ToString(g.side) << " goal by " << g.scorer << " ("
        << SideName(g.scorerTeam) << ")" << (g.ownGoal ? " own goal" : "") << "\n";
  }
  SideLines(out, r, Side::Red, r.red);
  SideLines(out, r, Side::Blue, r.blue);
  out << "Red " << r.redScore << " - " << r.blueScore << " Blue\n";
  return out.str();
}

// Totals over all matches are gathered once and serve both formats. The JSON also holds every
// single match, the text only the totals.
std::string FormatSummary(const std::vector<MatchReport>& reports, bool json) {
  int red = 0, blue = 0, redWins = 0, blueWins = 0, draws = 0, goals = 0;
  for (auto& r : reports) {
    red += r.redScore;
    blue += r.blueScore;
    goals += r.redScore + r.blueScore;
    // Equal scores count as a draw, so wins and draws add up to the number of matches. Results of
    // 2-1 and 0-0 give one Red win, one draw and 3 goals, an average of 1.50.
    if (r.redScore > r.blueScore)
      ++redWins;
    else if (r.blueScore > r.redScore)
      ++blueWins;
    else
      ++draws;
  }
  // An empty list gives an average of 0 instead of a division by zero.
  const double avg = reports.empty() ? 0.0 : static_cast<double>(goals) / static_cast<double>(reports.size());
  if (json) {
    nlohmann::json matches = nlohmann::json::array();
    for (auto& r : reports) matches.push_back(ReportJson(r));
    return nlohmann::json{{"matches", matches},
                          {"summary",
                           {{"count", reports.size()},
                            {"red_goals", red},
                            {"blue_goals", blue},
                            {"red_wins", redWins},
                            {"blue_wins", blueWins},
                            {"draws", draws},
                            {"goals_per_match", std::round(avg * 100.0) / 100.0}}}}
               .dump() +
           "\n";
  }
  std::ostringstream out;
  char buf[200];
  std::snprintf(buf, sizeof buf, "%zu matches: Red won %d, Blue won %d, %d drawn; %.2f goals per match\n",
                reports.size(), redWins, blueWins, draws, avg);
  out << buf;
  out << "Red " << red << " - " << blue << " Blue\n";
  return out.str();
}

}  // namespace zf
