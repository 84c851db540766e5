#pragma once
// The game without a window: the real views on headless services, driven frame by frame.
// `zanfara --headless` uses it to play bot matches and print their report; tests use it to
// drive the whole app.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/http.h"
#include "rules/side.h"
#include "runtime/headless/headless_services.h"
#include "scenes/views.h"

namespace zf {

struct HeadlessOptions {
  uint64_t seed = 1;
  /// Length of each match in seconds of game time (0 keeps the game's setting).
  int gameTime = 0;
  int matches = 1;
  /// Matches played at once, each in a process of its own (1: one after another in this one).
  int jobs = 1;
  /// Pace frames at real time instead of as fast as possible.
  bool realtime = false;
  bool json = false;
  double frameSeconds = 1.0 / 60.0;
  /// Drive the user's avatar with the autopilot (through the same touches and keys a user has).
  bool autopilot = true;
  /// Talk to the backend over HTTP (off: no HTTP client, the backend calls fail at once).
  bool network = true;
  /// Something draws the frames (the world's `screenShown` service flag). `zanfara --headless`
  /// clears it: nothing draws those matches, so screen-only work is left undone.
  bool screenShown = true;
  /// The game view's values (purpose lists, pitch layout), for tuning runs.
  scenes::GameViewOptions view;
};

struct GoalRecord {
  double gameTime = 0.0;  // seconds of the match clock played when it was scored
  std::string scorer;
  std::optional<Side> scorerTeam;  // none when nobody touched the ball
  Side side = Side::Red;           // the side credited with the goal
  bool ownGoal = false;
};

/// One side's figures. Shots, passes, tackles and saves are the match's own announcements; a
/// save is the side's keeper stopping a shot on target.
struct SideStats {
  int shots = 0;
  int shotsOnTarget = 0;
  int passAttempts = 0;
  int passesCompleted = 0;
  int tacklesWon = 0;
  int keeperSaves = 0;
  double possessionSeconds = 0.0;
};

struct MatchReport {
  uint64_t seed = 0;
  int redScore = 0;
  int blueScore = 0;
  std::vector<GoalRecord> goals;
  SideStats red;
  SideStats blue;
  /// Longest stretch of play in which a free ball was touched by nobody.
  double longestUntouchedSeconds = 0.0;
  int frames = 0;
  double gameSeconds = 0.0;
  double wallSeconds = 0.0;
  bool reachedResult = false;
  bool returnedToMenu = false;
  std::string coinText;
  std::string xpText;
  /// False when possession was not counted (online: each game sees the ball's holder a little
  /// differently), and the report leaves it out.
  bool possessionKnown = true;
  /// Possession share of a side in percent (0..100).
  double PossessionPercent(Side side) const;
};

class Autopilot;

class HeadlessApp {
 public:
  explicit HeadlessApp(const HeadlessOptions& options = {});
  ~HeadlessApp();

  /// Loads the menu, lets it load the game view and waits until the menu is shown.
  bool Boot();
  /// Presses the bot-match control, plays the match to its result, presses continue and
  /// waits for the menu. Returns what happened.
  MatchReport PlayBotMatch();

  World& world() { return *world_; }
  HeadlessServices& services() { return *services_; }
  void Frame();

 private:
  HeadlessOptions options_;
  std::unique_ptr<HeadlessServices> services_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Autopilot> autopilot_;
  /// When the next frame is due in real-time mode (none before the first frame).
  std::chrono::steady_clock::time_point nextFrame_{};
  /// Seconds behind its schedule after which a real-time game stops making up frames.
  static constexpr double kMaxRealtimeLag = 5.0;
};

/// The report as text (last line "Red <r> - <b> Blue") or as one JSON object.
std::string FormatReport(const MatchReport& report, bool json);
/// The summary of several matches (last line "Red <total> - <total> Blue").
std::string FormatSummary(const std::vector<MatchReport>& reports, bool json);

/// A report as exact JSON for handing between processes (every field, nothing rounded).
std::string ReportToWire(const MatchReport& report);
/// The report back from ReportToWire's text; none when the text is not such a report.
std::optional<MatchReport> ReportFromWire(const std::string& text);

/// Runs `zanfara --headless`: prints the report(s) and returns the process exit code. Nothing
/// draws these matches, so the screen-only markers are not placed.
int RunHeadless(const HeadlessOptions& options);

}  // namespace zf
