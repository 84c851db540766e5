#pragma once
// An online match without a window: the real views and controls on headless services, frames
// paced at real time (the room server's clock runs in real time), the autopilot playing this
// client's avatar. `zanfara --headless --online create` makes a room, prints its full invite code
// and starts the match once both sides have someone; `--online join CODE` joins that room.

#include <functional>
#include <memory>
#include <string>

#include "platform/room.h"
#include "runner/headless_app.h"
#include "runtime/headless/room_clients.h"

namespace zf {

struct HeadlessOnlineOptions {
  /// "create" or "join".
  std::string mode;
  /// The full invite code to join (region digit first).
  std::string code;
  /// The room server's endpoint ("ws://127.0.0.1:2567"); empty keeps the configured one.
  std::string roomServer;
  /// Side to pick after joining ("Red" or "Blue"); empty leaves the server's choice.
  std::string team;
  /// The creator starts once each side has at least this many users.
  int playersPerSide = 1;
  /// Longest wait for the room, the other users and the match start, in seconds.
  double waitSeconds = 120.0;
};

/// What an online match left on this client, next to the usual report.
struct OnlineMatchReport {
  MatchReport match;
  std::string inviteCode;
  std::string sessionId;
  /// The server's result rows: username, team, score, session id.
  std::vector<std::string> resultRows;
  int reconnects = 0;
  /// Every session id that held the ball during the match (from the room state), in order of
  /// first holding.
  std::vector<std::string> ballHolders;
};

/// Plays one online match and fills the report; false when it could not be played.
bool PlayOnlineMatch(HeadlessApp& app, const HeadlessOnlineOptions& online, OnlineMatchReport& report);
/// The online report as text: the match report, then "Session", "Invite" and one "Row" line per
/// result row.
std::string FormatOnlineReport(const OnlineMatchReport& report, bool json);
/// Runs `zanfara --headless --online ...`; returns the process exit code.
int RunHeadlessOnline(const HeadlessOptions& options, const HeadlessOnlineOptions& online);

}  // namespace zf
