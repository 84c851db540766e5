#pragma once
// An online match without a window: the real views and controls on headless services, frames
// paced at real time (the room server's clock runs in real time), the autopilot playing this
// client's avatar. `zanfara --headless --online create` makes a room, prints its full invite code
// and starts the match once both sides have someone; `--online join CODE` joins that room.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/room.h"
#include "rules/result_message.h"
#include "runner/headless_app.h"
#include "runner/room_bot_track.h"
#include "runtime/headless/room_clients.h"
#include "runtime/room/colyseus_client.h"

namespace zf {

struct RoomGoalVerdict;

struct HeadlessOnlineOptions {
  /// "create" or "join".
  std::string mode;
  /// The full invite code to join (region digit first).
  std::string code;
  /// The room server's endpoint ("ws://127.0.0.1:2567"); empty keeps the configured one.
  std::string roomServer;
  /// Side to pick after joining; none leaves the server's choice.
  std::optional<Side> team;
  /// The creator starts once each side has at least this many users.
  int playersPerSide = 1;
  /// The creator also waits until the room holds this many users (0: the sides decide).
  int roomSize = 0;
  /// The creator's team mode (0 "2v2", 1 "3v3", 2 "4v4", 3 "5v5"), picked on the created room's
  /// page.
  int teamMode = 0;
  /// The creator's room fills the seats its users leave empty with bots (the game's default).
  bool bots = true;
  /// The user chooses to keep its side's goal in the lobby.
  bool keepGoal = false;
  /// Seconds of game time into the match at which the room connection is cut without a close
  /// frame, as a lost network would cut it; negative: never.
  double dropAtSeconds = -1.0;
  /// How long the room client tries to take its seat back after a drop; negative keeps the
  /// client's own window, 0 gives up at once.
  double reconnectWindowSeconds = -1.0;
  /// Longest wait for the room (creating or joining it), in seconds.
  double waitSeconds = 120.0;
  /// Longest wait in the lobby, for the other users and the match start, in seconds; negative:
  /// as long as the room lives, as a player waits (a room lost for good ends the wait).
  double lobbySeconds = -1.0;
};

/// What an online match left on this client, next to the usual report.
struct OnlineMatchReport {
  MatchReport match;
  std::string inviteCode;
  std::string sessionId;
  /// The server's result rows: username, team, score, session id.
  std::vector<std::string> resultRows;
  /// Times the session saw itself disconnected during the match.
  int reconnects = 0;
  /// Every session id that held the ball during the match (from the room state), in order of
  /// first holding.
  std::vector<std::string> ballHolders;
  /// Whether this client's connection was cut on purpose (`dropAtSeconds`), and when, in wall
  /// seconds since the match started.
  bool dropped = false;
  double droppedAtWallSeconds = 0.0;
  /// The first message the menu's message box showed from the match start to the result (or,
  /// when the match ended early, just after); empty: none.
  std::string menuMessage;
  /// Per other user's session id: wall seconds since the match started at which a fresh
  /// snapshot of their avatar last arrived.
  std::map<std::string, double> remoteLastHeard;
  /// Other users' session ids this game showed as away (dropped) at some frame of the match, in
  /// order of first showing, and those still away at the result.
  std::vector<std::string> shownAway;
  std::vector<std::string> awayAtResult;
  /// Goal verdicts this game received during the match (the report's goals come from the
  /// result, which holds those it missed too).
  int goalVerdictsSeen = 0;
  /// Seconds left on the room's clock when this game entered the match; none without a room.
  std::optional<int> clockLeftAtStart;
  /// What the room connection carried from the match start to the result.
  RoomTraffic traffic;
  /// Wall seconds that `traffic` covers.
  double trafficSeconds = 0.0;
  /// Where this game showed the room's bots during the match.
  RoomBotTrack bots;
};

/// The report's goals from the room's goal verdicts: the scorer the room names ("nobody" when it
/// saw nobody touch the ball), an own goal when the scorer's side is not the side credited, the
/// time on the room's clock.
std::vector<GoalRecord> GoalsFromVerdicts(const std::vector<RoomGoalVerdict>& verdicts);
/// The verdicts of every goal of the result (which must have its goal list), the scorers' names
/// and sides from its rows, or from the verdicts `seen` for a scorer who left before the end.
std::vector<RoomGoalVerdict> VerdictsFromResult(const ResultMessage& result, const std::vector<RoomGoalVerdict>& seen);
/// Plays one online match and fills the report; false when it could not be played.
bool PlayOnlineMatch(HeadlessApp& app, const HeadlessOnlineOptions& online, OnlineMatchReport& report);
/// The online report as text: the match report, then "Session", "Invite" and one "Row" line per
/// result row.
std::string FormatOnlineReport(const OnlineMatchReport& report, bool json);
/// Runs `zanfara --headless --online ...`; returns the process exit code.
int RunHeadlessOnline(const HeadlessOptions& options, const HeadlessOnlineOptions& online);

}  // namespace zf
