// zanfara: the game's entry point. Without arguments it opens the game in a window; with
// --headless it plays bot matches without one and prints their report.
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "backend/backend_config.h"
#include "runtime/desktop/desktop_app.h"
#include "runtime/headless/headless_app.h"

int main(int argc, char** argv) {
  CLI::App cli{"zanfara - an arcade soccer game"};
  bool headless = false;
  zf::HeadlessOptions h;
  zf::DesktopOptions d;
  std::string backendUrl;
  cli.add_flag("--headless", headless, "Play bot matches without a window and print their report");
  cli.add_option("--seed", h.seed, "Seed of the random source (same seed, same match)");
  cli.add_option("--game-time", h.gameTime, "Match length in seconds of game time")->check(CLI::Range(1, 3600));
  cli.add_option("--matches", h.matches, "Matches in a row, then a summary")->check(CLI::Range(1, 10000));
  cli.add_flag("--realtime", h.realtime, "Pace the headless match at real time");
  cli.add_flag("--json", h.json, "Print the report as JSON");
  cli.add_flag("!--no-autopilot", h.autopilot, "Leave the user's avatar idle in headless matches");
  cli.add_option("--user-side", h.view.userSide, "Side of the user's avatar in headless matches (measuring balance)")
      ->check(CLI::IsMember({"Red", "Blue"}));
  cli.add_option("--screenshot", d.screenshotPath, "Render a moment of the game to a PNG file and exit");
  cli.add_option("--view", d.screenshotView, "Moment to render: menu, settings, match, goal or result")
      ->check(CLI::IsMember({"menu", "settings", "match", "goal", "result"}));
  cli.add_option("--frames", d.screenshotFrames, "Screenshot: frames after the moment; in a window: close after N frames")->check(CLI::Range(0, 100000));
  cli.add_option("--width", d.width, "Window width")->check(CLI::Range(320, 7680));
  cli.add_option("--height", d.height, "Window height")->check(CLI::Range(240, 4320));
  cli.add_flag("--fullscreen", d.fullscreen, "Start in fullscreen");
  cli.add_option("--backend-url", backendUrl, "Base URL of the backend");
  cli.add_option("--deep-link", d.deepLink, "Open the game with a deep link (zanfara://invite/<code>)");
  CLI11_PARSE(cli, argc, argv);

  if (!backendUrl.empty()) zf::BackendConfig::SetAppBaseUrl(backendUrl);
  d.seed = h.seed;
  if (headless) return zf::RunHeadless(h);
  return zf::RunDesktop(d, h);
}
