/*
 * Plays one match in an online room without a window, mostly by pressing the game's own controls,
 * and reports what this game saw of it. RunHeadlessOnline checks the arguments, builds the app on
 * a real-time pace and boots it; PlayOnlineMatch takes it through menu, room, lobby, match and
 * result and fills the report on the way; FormatOnlineReport turns that into text or JSON. The
 * game moves on through app.Frame(), so a wait here is a loop of frames that looks at the room
 * session, the menu's message box or the current view. Score and goals are taken from the room
 * when its result has arrived, over those the MatchObserver gathered.
 */
#include "runner/headless_online.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/ui.h"
#include "match/game_controller.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_failures.h"
#include "online/room_screens.h"
#include "online/room_server_config.h"
#include "player/overlay_menu.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "runner/match_observer.h"
#include "ui/view_controller.h"

namespace zf {

namespace {

bool Click(World& w, std::string_view name) {
  // The control of that name on the page that is up (both room pages have some of the same).
  GameObject* o = nullptr;
  // The search takes in inactive buttons, so a match on a hidden page may come first. The first
  // match is held only until an active one of the same name turns up and replaces it.
  for (Button* button : w.FindObjectsOfType<Button>(true))
    if (button->gameObject().name == name && (!o || button->gameObject().activeInHierarchy()))
      o = &button->gameObject();
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  // An inactive control is refused as well as a missing one: a user could not press it either. The
  // caller gets false and is expected to give up the run.
  if (!b || !o->activeInHierarchy()) {
    Log::Error("No control \"" + std::string(name) + "\" on screen");
    return false;
  }
  b->Click();
  return true;
}

/// Users per side in the room state.
void CountSides(const NetworkManager& net, int& red, int& blue) {
  // Both counts are reset before the room is looked at, so without a room or a player list the
  // caller reads 0 and 0, not old values.
  red = blue = 0;
  if (!net.room) return;
  if (const RoomMap* players = RoomMapOf(RoomField(net.room->state(), "players"))) {
    for (const auto& [key, entry] : *players) {
      // A user whose team does not parse as a side adds to neither count, so red plus blue can be
      // less than CountUsers.
      const std::optional<Side> team = ParseSide(RoomString(RoomField(entry, "team")));
      red += team == Side::Red ? 1 : 0;
      blue += team == Side::Blue ? 1 : 0;
    }
  }
}

/// Users in the room state.
int CountUsers(const NetworkManager& net) {
  if (!net.room) return 0;
  const RoomMap* players = RoomMapOf(RoomField(net.room->state(), "players"));
  return players ? static_cast<int>(players->size()) : 0;
}

/// The traffic of `later` minus that of `earlier` (both of one room).
RoomTraffic TrafficSince(const RoomTraffic& earlier, const RoomTraffic& later) {
  // Takes its first argument by value, so the subtraction changes a copy and the stored counters
  // stay whole.
  auto minus = [](RoomTrafficLine a, const RoomTrafficLine& b) {
    a.frames -= b.frames;
    a.bytes -= b.bytes;
    return a;
  };
  auto lines = [&](const std::map<std::string, RoomTrafficLine>& before,
                   const std::map<std::string, RoomTrafficLine>& after) {
    std::map<std::string, RoomTrafficLine> out;
    for (const auto& [kind, line] : after) {
      auto it = before.find(kind);
      // A kind first seen after the earlier reading counts in full. One with no new frames is left
      // out: 120 frames before and 150 after gives a line of 30, while 120 and 120 gives no line.
      const RoomTrafficLine d = it == before.end() ? line : minus(line, it->second);
      if (d.frames > 0) out[kind] = d;
    }
    return out;
  };
  RoomTraffic t;
  t.sent = minus(later.sent, earlier.sent);
  t.received = minus(later.received, earlier.received);
  t.reconnections = later.reconnections - earlier.reconnections;
  t.sentByType = lines(earlier.sentByType, later.sentByType);
  t.receivedByType = lines(earlier.receivedByType, later.receivedByType);
  return t;
}

nlohmann::json TrafficJson(const RoomTraffic& t, double seconds) {
  auto line = [](const RoomTrafficLine& l) { return nlohmann::json{{"frames", l.frames}, {"bytes", l.bytes}}; };
  nlohmann::json out;
  out["seconds"] = seconds;
  out["sent"] = line(t.sent);
  out["received"] = line(t.received);
  // The rates are 0 when no time was measured, which keeps a division by zero out of the JSON. For
  // example, 6000 bytes over 120 s gives 50 bytes per second.
  out["up_bytes_per_second"] = seconds > 0 ? static_cast<double>(t.sent.bytes) / seconds : 0.0;
  out["down_bytes_per_second"] = seconds > 0 ? static_cast<double>(t.received.bytes) / seconds : 0.0;
  out["reconnections"] = t.reconnections;
  // Made an empty object first, so the key is present even when no kind of message was sent.
  out["sent_by_type"] = nlohmann::json::object();
  for (const auto& [kind, l] : t.sentByType) out["sent_by_type"][kind] = line(l);
  out["received_by_type"] = nlohmann::json::object();
  for (const auto& [kind, l] : t.receivedByType) out["received_by_type"][kind] = line(l);
  return out;
}

}  // namespace

std::vector<GoalRecord> GoalsFromVerdicts(const std::vector<RoomGoalVerdict>& verdicts) {
  std::vector<GoalRecord> goals;
  for (const RoomGoalVerdict& v : verdicts) {
    GoalRecord g;
    g.gameTime = v.matchSeconds;
    g.side = v.side;
    g.scorerTeam = v.scorerTeam;
    // The name falls back in two steps: no scorer id gives "nobody", and an id without a known
    // name gives the id itself.
    g.scorer = v.scorerId.empty() ? "nobody" : (v.scorerName.empty() ? v.scorerId : v.scorerName);
    // The side is the one credited with the goal, so a scorer of the other side means an own goal:
    // a Blue scorer on a goal for Red sets it. With the scorer's side unknown it stays false.
    g.ownGoal = v.scorerTeam && *v.scorerTeam != v.side;
    goals.push_back(g);
  }
  return goals;
}

// The result must carry its goal list, since it is dereferenced unchecked; the caller tests for
// that. A goal whose scorer is in neither the rows nor the seen verdicts keeps its id and has no
// name or side.
std::vector<RoomGoalVerdict> VerdictsFromResult(const ResultMessage& result, const std::vector<RoomGoalVerdict>& seen) {
  std::vector<RoomGoalVerdict> all;
  for (const ResultGoal& goal : *result.goals) {
    RoomGoalVerdict v;
    v.side = goal.team;
    v.scorerId = goal.scoredBy;
    v.matchSeconds = goal.time;
    // The scorer's name and side from the result's rows, or from a verdict this game saw (a
    // scorer who left before the end has no row).
    if (const auto row = std::find_if(result.scores.begin(), result.scores.end(),
                                      [&](const PlayerScoreMessage& r) { return r.sessionId == goal.scoredBy; });
        !goal.scoredBy.empty() && row != result.scores.end()) {
      v.scorerName = row->username;
      v.scorerTeam = row->team;
    } else if (const auto known = std::find_if(seen.begin(), seen.end(),
                                               [&](const RoomGoalVerdict& s) { return s.scorerId == goal.scoredBy; });
               !goal.scoredBy.empty() && known != seen.end()) {
      v.scorerName = known->scorerName;
      v.scorerTeam = known->scorerTeam;
    }
    all.push_back(std::move(v));
  }
  return all;
}

// Returns true only when the result screen was reached with the room's result at hand. On an early
// false the report holds just what was known by then, and the caller still prints it. The app must
// have been booted, as the room session and the menu are looked up in its world.
bool PlayOnlineMatch(HeadlessApp& app, const HeadlessOnlineOptions& online, OnlineMatchReport& report) {
  // Possession is each game's own view of the holder: never in an online report.
  report.match.possessionKnown = false;
  World& w = app.world();
  NetworkManager* net = w.FindObjectOfType<NetworkManager>(true);
  if (!net) {
    Log::Error("The game view has no room session");
    return false;
  }
  if (!online.roomServer.empty()) {
    // One copy of the address for each region, so the given server is used whichever region is
    // selected.
    net->serverURLs.assign(SharedStorage::regions.size(), online.roomServer);
    net->debugURL = online.roomServer;
  }
  // Turns seconds into frames at 60 a second, so 2.5 s gives 150. A negative limit becomes the
  // largest count, in effect no limit. The wait lasts that long in real time only because the app
  // is paced at the default frame length.
  const auto framesFor = [](double seconds) {
    return seconds < 0.0 ? std::numeric_limits<long long>::max() : static_cast<long long>(seconds * 60.0);
  };
  const long long roomFrames = framesFor(online.waitSeconds);
  const long long lobbyFrames = framesFor(online.lobbySeconds);
  OverlayMenu* menu = w.FindObjectOfType<OverlayMenu>(true);
  // Empty when the message box is hidden, so text left in it from an earlier message is not taken
  // for a new one.
  auto menuText = [&]() -> std::string {
    if (menu && menu->messageEntity && menu->messageEntity->activeSelf() && menu->messageText)
      return menu->messageText->text;
    return {};
  };
  // Once the room is joined, a room gone for good (the session dropped its handle: the server
  // went away, the seat could not be taken back) ends any wait with the menu's message.
  bool joined = false;
  // Tests the condition before running a frame, so one that already holds costs no time. The
  // lost-room test counts only after joining, because until then having no room yet is normal.
  auto waitFor = [&](auto done, const char* what, long long frames) {
    for (long long i = 0; i < frames; ++i) {
      if (done()) return true;
      if (joined && !net->room) {
        report.menuMessage = menuText();
        Log::Error(std::string("The room was lost while waiting for ") + what + ": " +
                   (report.menuMessage.empty() ? std::string("no message") : report.menuMessage));
        return false;
      }
      app.Frame();
    }
    Log::Error(std::string("Gave up waiting for ") + what);
    return false;
  };
  auto* views = w.FindObjectOfType<ViewController>(true);

  // A failed create or join shows its message in the menu (a malformed code at once, on the
  // click): that ends the wait at once.
  if (menu) menu->HideMessage();
  if (!Click(w, "OnlineButton")) return false;
  app.Frame();
  if (online.mode == "create") {
    // The room's options are set on the session before the click that creates it.
    net->createTeamMode = online.teamMode;
    net->createWithBots = online.bots;
    if (!Click(w, "CreateRoomButton")) return false;
  } else {
    if (!Click(w, "JoinRoomButton")) return false;
    // A frame is run between the two clicks to let the join page come up, since Click accepts only
    // active controls.
    app.Frame();
    GameObject* field = w.Find("InviteCodeInput", true);
    if (!field || !field->GetComponent<InputField>()) return false;
    field->GetComponent<InputField>()->SetText(online.code);
    if (!Click(w, "JoinButton")) return false;
  }
  std::string refused;
  // Ends the wait on success or on a shown message. Being connected is tested first, so a message
  // that appears beside a good connection is not a refusal. The box was hidden before the first
  // click because any text still showing would be read as one.
  auto joinedOrRefused = [&] {
    if (net->isConnected && !net->sessionId.empty()) return true;
    if (menu && menu->messageEntity && menu->messageEntity->activeSelf() && menu->messageText)
      refused = menu->messageText->text;
    return !refused.empty();
  };
  if (!waitFor(joinedOrRefused, "the room", roomFrames)) return false;
  if (!refused.empty()) {
    Log::Error("The room could not be " + std::string(online.mode == "create" ? "created" : "joined") + ": " + refused);
    return false;
  }
  // Set only once the room is held: from here on waitFor treats a missing room as lost.
  joined = true;
  report.sessionId = net->sessionId;
  report.inviteCode =
      FullInviteCode(SharedStorage::regionIndex, RoomString(RoomField(net->room->state(), "inviteCode")));
  if (online.mode == "create") {
    std::cout << "Invite code: " << report.inviteCode << std::endl;
  }
  // Side and keeper are chosen before the host starts the match. With no team given, no choice is
  // sent from here.
  if (online.team) net->SelectTeam(*online.team);
  if (online.keepGoal && !Click(w, "KeepGoalButton")) return false;

  if (online.mode == "create") {
    if (online.teamMode != 0) {
      // The page's team-mode control, as a user picks it (it sends "setTeamMode").
      GameObject* mode = w.Find("TeamMode", true);
      Dropdown* dropdown = mode ? mode->GetComponent<Dropdown>() : nullptr;
      if (!dropdown) {
        Log::Error("No team-mode control on the created room's page");
        return false;
      }
      dropdown->SetValue(online.teamMode);
    }
    // The host waits for enough users on each side and for the whole room. With one player per
    // side and a room size of 3, one Red and one Blue are not enough: a third user must be in,
    // with or without a side.
    if (!waitFor(
            [&] {
              int red = 0, blue = 0;
              CountSides(*net, red, blue);
              return red >= online.playersPerSide && blue >= online.playersPerSide &&
                     CountUsers(*net) >= online.roomSize;
            },
            "the users", lobbyFrames))
      return false;
    // A moment for the last joiner's own set-up before the start.
    for (int i = 0; i < 30; ++i) app.Frame();
    if (!Click(w, "StartButton")) return false;
  }
  // Host and joiner both wait here; a joiner has no start button to press and follows the room
  // into the match.
  if (!waitFor([&] { return views && views->currentView == "Game"; }, "the match start", lobbyFrames)) return false;

  MatchObserver observer(w);
  // Cleared so that the count of verdicts seen covers this match alone.
  net->goalVerdicts.clear();
  // What the room's clock showed when this game entered the match (less than the match's length
  // for a game that joined one under way).
  if (net->room) report.clockLeftAtStart = static_cast<int>(RoomNumber(RoomField(net->room->state(), "gameTime")));
  // Asked for its object again at each use below, with null allowed for, instead of keeping a
  // plain pointer across frames.
  Ref<GameController> gc = w.FindObjectOfType<GameController>(true);
  const double startGame = w.time().gameTime();
  const auto wallStart = std::chrono::steady_clock::now();
  auto wallSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  };
  // The handle is kept so that the traffic can still be read after a lost connection.
  const std::shared_ptr<IRoom> room = net->room;
  // The baseline taken off at the end, so that the traffic of the lobby is not counted as the
  // match's.
  const RoomTraffic trafficAtStart = room ? RoomConnectionTraffic(*room) : RoomTraffic{};
  // The newest snapshot time of each remote avatar at the last look, kept to tell a fresh snapshot
  // from a repeated one.
  std::map<std::string, double> newestSnapshot;
  if (menu) menu->HideMessage();
  bool wasConnected = true;
  // 216000 frames, an hour at 60 a second, so that a match that never ends cannot hold the process
  // for good.
  const int maxFrames = static_cast<int>(3600 * 60);
  for (int i = 0; i < maxFrames; ++i) {
    app.Frame();
    ++report.match.frames;
    observer.Observe(w.time().deltaTime());
    // Counts the step from connected to not connected, so an outage of 90 frames adds 1, not 90.
    if (!net->isConnected && wasConnected) ++report.reconnects;
    // Happens at most once, and not at all for a negative time. The moment is chosen in game time
    // but recorded in wall time, the same clock as remoteLastHeard, so the two can be compared.
    if (!report.dropped && online.dropAtSeconds >= 0 && w.time().gameTime() - startGame >= online.dropAtSeconds &&
        net->room) {
      Log::Warning("Cutting the room connection as a lost network would");
      DropRoomConnection(*net->room);
      report.dropped = true;
      report.droppedAtWallSeconds = wallSeconds();
    }
    if (net->room) {
      const RoomMap& state = net->room->state();
      const std::string owner = RoomString(RoomField(state, "ballOwnerId"));
      // Each holder is listed once, in the order they first had the ball. An empty id means nobody
      // holds it.
      if (!owner.empty() &&
          std::find(report.ballHolders.begin(), report.ballHolders.end(), owner) == report.ballHolders.end())
        report.ballHolders.push_back(owner);
      // Every sixth of a second: which other avatars still send fresh snapshots, and which are
      // shown away.
      if (const RoomMap* players = i % 10 == 0 ? RoomMapOf(RoomField(state, "players")) : nullptr) {
        for (const auto& [id, entry] : *players) {
          if (net->IsAway(id) &&
              std::find(report.shownAway.begin(), report.shownAway.end(), id) == report.shownAway.end())
            report.shownAway.push_back(id);
          // This game's own avatar is skipped, and so is one without snapshots, as back() on an
          // empty buffer is not allowed.
          const PlayerEntity* avatar = id == net->sessionId ? nullptr : net->GetPlayerById(id);
          if (!avatar || avatar->stateBuffer.empty()) continue;
          const double newest = avatar->stateBuffer.back().timestamp;
          auto [it, added] = newestSnapshot.emplace(id, newest);
          // The time heard moves only when the newest timestamp has changed. An avatar whose
          // buffer still ends at 12.5 on the next look, ten frames later, keeps its old time,
          // which shows when its sender fell silent.
          if (added || it->second != newest) {
            it->second = newest;
            report.remoteLastHeard[id] = wallSeconds();
          }
        }
      }
    }
    if (i % RoomBotTrack::kFramesPerSample == 0) report.bots.Sample(*net);
    // Must follow the comparison above in the same turn, or the loss of the connection would never
    // be noticed.
    wasConnected = net->isConnected;
    // Keeps the first message shown during the match; later ones do not replace it.
    if (report.menuMessage.empty() && menu && menu->messageEntity && menu->messageEntity->activeSelf() &&
        menu->messageText)
      report.menuMessage = menu->messageText->text;
    if (views && views->currentView == "Menu") {
      Log::Error("Back in the menu before the result: the connection was lost");
      break;
    }
    GameController* g = gc.get();
    GameObject* result = g ? g->resultEntity.get() : nullptr;
    // The result screen alone is not enough: the room's result must be there too, since the score,
    // goals and rows are read from it below.
    if (result && result->activeInHierarchy() && net->resultsData) {
      report.match.reachedResult = true;
      break;
    }
  }
  // Read before the settling frames, together with the traffic, so that bytes and seconds cover
  // the same stretch.
  report.trafficSeconds = wallSeconds();
  if (net->room) {
    if (const RoomMap* players = RoomMapOf(RoomField(net->room->state(), "players")))
      for (const auto& [id, entry] : *players)
        if (net->IsAway(id)) report.awayAtResult.push_back(id);
  }
  // Uses the handle kept from the start, because the session may have dropped its own by now.
  if (room) report.traffic = TrafficSince(trafficAtStart, RoomConnectionTraffic(*room));
  for (int i = 0; i < 30; ++i) app.Frame();
  // A connection lost for good may show its message a frame after the menu; after a result the
  // message box is the next room's business (the others leaving hand the hosting on).
  if (!report.match.reachedResult && report.menuMessage.empty() && menu && menu->messageEntity &&
      menu->messageEntity->activeSelf() && menu->messageText)
    report.menuMessage = menu->messageText->text;
  // Comes before the goals and score are set, because those from the room have to replace what the
  // observer counted.
  observer.Fill(report.match);
  // Goals as the room decided them, the same on every game: the result's list, which holds the
  // goals this game was away for (or joined after) too; the verdicts it saw where the room sent
  // no list.
  report.goalVerdictsSeen = static_cast<int>(net->goalVerdicts.size());
  report.match.goals = GoalsFromVerdicts(net->resultsData && net->resultsData->goals
                                             ? VerdictsFromResult(*net->resultsData, net->goalVerdicts)
                                             : net->goalVerdicts);
  // Without a result the observer's score stands.
  if (net->resultsData) {
    report.match.redScore = net->resultsData->redScore;
    report.match.blueScore = net->resultsData->blueScore;
    for (const PlayerScoreMessage& row : net->resultsData->scores)
      report.resultRows.push_back(row.username + "\t" + SideName(row.team) + "\t" + std::to_string(row.score) + "\t" +
                                  row.sessionId);
  }
  report.match.gameSeconds = w.time().gameTime() - startGame;
  report.match.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // Leave the room the way a user does from the result screen: back to the menu.
  if (GameController* g = gc.get()) g->GoBackMenu();
  // A few frames for the menu to come up before the view is checked.
  for (int i = 0; i < 10; ++i) app.Frame();
  report.match.returnedToMenu = views && views->currentView == "Menu";
  return report.match.reachedResult;
}

std::string FormatOnlineReport(const OnlineMatchReport& r, bool json) {
  if (json) {
    // Builds on the offline report's JSON by parsing it and adding keys, so both reports share
    // their common fields.
    nlohmann::json out = nlohmann::json::parse(FormatReport(r.match, true));
    out["session_id"] = r.sessionId;
    out["invite_code"] = r.inviteCode;
    out["result_rows"] = r.resultRows;
    out["ball_holders"] = r.ballHolders;
    out["dropped"] = r.dropped;
    // Present only when the connection was cut on purpose, so a reader must not count on the key;
    // clock_left_at_start is optional in the same way.
    if (r.dropped) out["dropped_at_wall_seconds"] = r.droppedAtWallSeconds;
    out["menu_message"] = r.menuMessage;
    out["remote_last_heard"] = r.remoteLastHeard;
    out["shown_away"] = r.shownAway;
    out["away_at_result"] = r.awayAtResult;
    out["traffic"] = TrafficJson(r.traffic, r.trafficSeconds);
    out["goal_verdicts_seen"] = r.goalVerdictsSeen;
    if (r.clockLeftAtStart) out["clock_left_at_start"] = *r.clockLeftAtStart;
    out["bots"] = r.bots.ToJson();
    return out.dump() + "\n";
  }
  std::string out = FormatReport(r.match, false);
  out += "Session " + r.sessionId + "\nInvite " + r.inviteCode + "\n";
  for (const std::string& row : r.resultRows) out += "Row " + row + "\n";
  for (const std::string& holder : r.ballHolders) out += "Holder " + holder + "\n";
  if (r.dropped) out += "Dropped at " + LogNumber(r.droppedAtWallSeconds) + " s\n";
  if (!r.menuMessage.empty()) out += "Menu message " + r.menuMessage + "\n";
  const double s = r.trafficSeconds;
  // No traffic line for a run that ended before the match, which also avoids dividing by zero.
  if (s > 0) {
    out += "Traffic up " + LogNumber(static_cast<double>(r.traffic.sent.bytes) / s) + " B/s, down " +
           LogNumber(static_cast<double>(r.traffic.received.bytes) / s) + " B/s over " + LogNumber(s) + " s, " +
           std::to_string(r.traffic.reconnections) + " reconnections\n";
  }
  return out;
}

// Returns 2 for arguments that cannot be used, 1 when the game could not be played to its result
// and 0 when it was. The arguments are checked before the app is built, so a mistyped code fails
// at once. After a successful boot the report is printed even for a failed match.
int RunHeadlessOnline(const HeadlessOptions& options, const HeadlessOnlineOptions& online) {
  Log::SetConsoleLevel(LogLevel::Warning);
  if (online.mode != "create" && online.mode != "join") {
    Log::Error("--online takes \"create\" or \"join CODE\"");
    return 2;
  }
  if (online.mode == "join") {
    std::string why;
    if (!ParseInviteCode(online.code, static_cast<int>(SharedStorage::regions.size()), &why)) {
      Log::Error("--online join needs a room's full invite code (for example " + ExampleInviteCode() + "): \"" +
                 online.code + "\": " + why);
      return 2;
    }
  }
  if (!online.roomServer.empty() && !RoomServerConfig::IsUsable(online.roomServer)) {
    Log::Error("--room-server needs a ws:// or wss:// address: " + online.roomServer);
    return 2;
  }
  if (!HasRoomClientFactory()) {
    Log::Error("This build has no room client: online play is not available");
    return 1;
  }
  // Has to come before the app is constructed, because its services are given their room client
  // then. A negative window leaves the default maker in place. The settings are captured by value,
  // as the local is gone when the maker runs.
  if (online.reconnectWindowSeconds >= 0) {
    RoomClientSettings settings;
    settings.reconnectWindowSeconds = online.reconnectWindowSeconds;
    SetRoomClientFactoryMaker([settings] { return MakeGameRoomClientFactory(settings); });
  }
  HeadlessOptions paced = options;
  // Real-time pacing is forced whatever the options say: the room's clock runs in real time, and
  // the waits above count frames as seconds.
  paced.realtime = true;
  HeadlessApp app(paced);  // its services carry the app's room client
  if (!app.Boot()) return 1;
  OnlineMatchReport report;
  const bool played = PlayOnlineMatch(app, online, report);
  std::cout << FormatOnlineReport(report, options.json);
  return played ? 0 : 1;
}

}  // namespace zf
