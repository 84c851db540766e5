// zanfara: the game's entry point. Without arguments it opens the game in a window; with
// --headless it plays bot matches without one and prints their report.
#include <cstdlib>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>

#include "endpoints/backend_config.h"
#include "online/room_server_config.h"
#include "rules/match_setup.h"
#include "rules/side.h"
#include "runner/desktop_app.h"
#include "runner/headless_app.h"
#include "runner/headless_online.h"
#include "runner/thumbnails.h"
#include "runtime/headless/room_clients.h"
#include "runtime/room/colyseus_client.h"

// Declares the options, parses them once, then hands control to one runner and returns that
// runner's result as the exit code. The options write straight into three option structs (h for
// headless matches, d for the window, o for headless online play) or into local strings that are
// translated after the parse. The jobs that need no match go first, then headless online play,
// then headless bot matches, and the window is what remains. The order of these checks decides
// which wins when several are given.
int main(int argc, char** argv) {
  CLI::App cli{"zanfara - an arcade soccer game"};
  bool headless = false;
  zf::HeadlessOptions h;
  zf::DesktopOptions d;
  // Like the other local strings here, it stays empty when its option is absent, and the code
  // after the parse takes empty as "leave the setting alone". CLI11 holds a reference to each of
  // these variables, so they must live until the parse is done.
  std::string backendUrl;
  std::string thumbnails;
  cli.add_flag("--headless", headless, "Play bot matches without a window and print their report");
  cli.add_option("--seed", h.seed, "Seed of the random source (same seed, same match)");
  cli.add_option("--game-time", h.gameTime, "Match length in seconds of game time")->check(CLI::Range(1, 3600));
  cli.add_option("--matches", h.matches, "Matches in a row, then a summary")->check(CLI::Range(1, 10000));
  cli.add_option("--jobs", h.jobs, "With --matches: matches played at once, each in its own process")
      ->check(CLI::Range(1, 512));
  cli.add_flag("--realtime", h.realtime, "Pace the headless match at real time");
  cli.add_flag("--json", h.json, "Print the report as JSON");
  // The leading "!" makes this a negating flag: giving --no-autopilot stores false in h.autopilot,
  // and leaving it out keeps the struct's default.
  cli.add_flag("!--no-autopilot", h.autopilot, "Leave the user's avatar idle in headless matches");
  int teamSize = 5;
  {
    // The allowed sizes are taken from the offline setups, so an entry added there is accepted
    // here too. The validator keeps its own copy of the list, which may therefore end with this
    // block, while teamSize has to stay outside it.
    std::vector<int> sizes;
    for (const zf::MatchSetup& setup : zf::OfflineMatchSetups()) sizes.push_back(setup.playersPerSide);
    cli.add_option("--team-size", teamSize, "Headless bot matches: players a side (an offline match the menu offers)")
        ->check(CLI::IsMember(sizes));
  }
  std::string userSide;
  cli.add_option("--user-side", userSide, "Side of the user's avatar in headless matches (measuring balance)")
      ->check(CLI::IsMember({zf::SideName(zf::Side::Red), zf::SideName(zf::Side::Blue)}));
  std::vector<std::string> postNotification;
  // Takes exactly two values, so the vector holds either none or two after a successful parse, and
  // a title or text with spaces must be quoted in the shell.
  cli.add_option("--post-notification", postNotification,
                 "Show a notification (TITLE TEXT) on the desktop now and exit")
      ->expected(2);
  std::string botStrength;
  cli.add_option("--bot-strength", botStrength, "Headless: how well the other side's bots play (easy, normal, hard)")
      ->check(CLI::IsMember({"easy", "normal", "hard"}));
  cli.add_option("--screenshot", d.screenshotPath, "Render a moment of the game to a PNG file and exit");
  cli.add_option("--view", d.screenshotView,
                 "Moment to render: menu, settings, match, goal, result, closet, leaderboard, profile or icon (the "
                 "kick-off without the HUD)")
      ->check(
          CLI::IsMember({"menu", "settings", "match", "goal", "result", "closet", "leaderboard", "profile", "icon"}));
  cli.add_option("--frames", d.screenshotFrames,
                 "Screenshot: frames after the moment; in a window: close after N frames")
      ->check(CLI::Range(0, 100000));
  cli.add_option("--frame-stats", d.frameStatsSeconds,
                 "Draw the menu, then SECONDS of a bot match as fast as possible; print frame rates and draw counts")
      ->check(CLI::Range(0.5, 200.0));
  cli.add_option("--render-quality", d.renderQuality, "Shadows: auto (light on a software rasteriser), full or light")
      ->check(CLI::IsMember({"auto", "full", "light"}));
  cli.add_flag("--pass-times", d.passTimes, "With --frame-stats: finish and time each pass of a frame");
  cli.add_option("--width", d.width, "Window width")->check(CLI::Range(320, 7680));
  cli.add_option("--height", d.height, "Window height")->check(CLI::Range(240, 4320));
  cli.add_flag("--fullscreen", d.fullscreen, "Start in fullscreen");
  cli.add_option("--backend-url", backendUrl, "Base URL of the backend");
  cli.add_option("--deep-link", d.deepLink, "Open the game with a deep link (zanfara://invite/<code>)");
  cli.add_option("--make-thumbnails", thumbnails, "Draw the closet's item thumbnails into a folder and exit");
  std::vector<std::string> onlineArgs;
  std::string roomServer;
  std::string link;
  zf::HeadlessOnlineOptions o;
  cli.add_option("--online", onlineArgs, "Headless: play online, \"create\" a room or \"join CODE\"")->expected(1, 2);
  cli.add_option("--room-server", roomServer, "Room server endpoint (ws://host:port)");
  std::string team;
  cli.add_option("--team", team, "Headless online: side to pick")
      ->check(CLI::IsMember({zf::SideName(zf::Side::Red), zf::SideName(zf::Side::Blue)}));
  cli.add_option("--players-per-side", o.playersPerSide, "Headless online: the creator starts at this many a side")
      ->check(CLI::Range(1, 5));
  cli.add_option("--room-size", o.roomSize, "Headless online: the creator also waits for this many users")
      ->check(CLI::Range(0, 10));
  std::string teamMode;
  cli.add_option("--team-mode", teamMode, "Headless online: the creator's team mode")
      ->check(CLI::IsMember({"2v2", "3v3", "4v4", "5v5"}));
  // Starts as "on" because a validator looks only at values that are given: without the option
  // this text is compared as it stands below.
  std::string bots = "on";
  cli.add_option("--bots", bots, "Headless online: the creator's room fills its empty seats with bots (on) or not")
      ->check(CLI::IsMember({"on", "off"}));
  cli.add_flag("--keep-goal", o.keepGoal, "Headless online: keep the side's goal (the lobby's choice)");
  cli.add_option("--drop-at", o.dropAtSeconds,
                 "Headless online: cut the room connection this many seconds into the match, as a lost network would")
      ->check(CLI::Range(0.0, 3600.0));
  cli.add_option("--reconnect-window", o.reconnectWindowSeconds,
                 "Headless online: seconds the room client tries to take its seat back after a drop (0: never)")
      ->check(CLI::Range(0.0, 600.0));
  cli.add_option(
         "--lobby-wait", o.lobbySeconds,
         "Headless online: give up after this many seconds in the lobby (default: wait as long as the room lives)")
      ->check(CLI::Range(0.0, 86400.0));
  cli.add_option("link", link, "A deep link to open the game with (zanfara://invite/<code>)");
  // On a bad value, and also for --help, this macro prints the message and returns from main, so
  // nothing below runs with unchecked options. Before this line the variables hold only their
  // defaults.
  CLI11_PARSE(cli, argc, argv);
  // The sides' names were checked above; inside the game a side is a Side.
  if (const auto side = zf::ParseSide(userSide)) h.view.SetUserSide(*side);
  h.view.ChoosePlayersPerSide(teamSize);  // checked above: an entry has it
  // Without the option the strength already in h.view stays.
  if (!botStrength.empty()) h.view.botStrength = zf::ParseBotStrength(botStrength);
  o.team = zf::ParseSide(team);
  // Online play talks to its room server through the colyseus room client.
  zf::SetRoomClientFactoryMaker([] { return zf::MakeGameRoomClientFactory(); });

  if (!thumbnails.empty()) return zf::desktop::RunMakeThumbnails(thumbnails);
  if (postNotification.size() == 2) return zf::PostNotificationNow(postNotification[0], postNotification[1]);
  // Set before any runner that may play online starts, so it holds for the window as well as for
  // headless online play.
  if (!roomServer.empty()) zf::RoomServerConfig::SetAppEndpoint(roomServer);
  // The positional link wins over --deep-link when both are given, since it is written last.
  if (!link.empty()) d.deepLink = link;
  // Both are needed: --online without --headless falls through to the window.
  if (headless && !onlineArgs.empty()) {
    o.mode = onlineArgs[0];
    // The second word is optional: "join CODE" fills the code, while a lone "create" leaves it at
    // its default.
    if (onlineArgs.size() > 1) o.code = onlineArgs[1];
    o.roomServer = roomServer;
    // Turns the mode's name into its index, counted from the smallest: "2v2" is 0 and "4v4" is 2.
    // The final 0 can only mean "2v2", because the parse rejects other names. Without the option
    // o.teamMode keeps its default.
    if (!teamMode.empty()) o.teamMode = teamMode == "5v5" ? 3 : teamMode == "4v4" ? 2 : teamMode == "3v3" ? 1 : 0;
    o.bots = bots == "on";
    return zf::RunHeadlessOnline(h, o);
  }

  if (!backendUrl.empty()) zf::BackendConfig::SetAppBaseUrl(backendUrl);
  // --seed is bound to h alone, so the window gets its seed through this copy, which has to come
  // after the parse.
  d.seed = h.seed;
  if (headless) return zf::RunHeadless(h);
  return zf::RunDesktop(d, h);
}
