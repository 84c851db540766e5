/*
 * Plays bot matches in a world without a window and prints their figures to standard output.
 * RunHeadless builds a new HeadlessApp for each match, calls Boot, then PlayBotMatch, which clicks
 * the game's own buttons and samples the match through a MatchObserver. Both advance the world
 * through Frame, so input, services and optional real-time pacing keep one order. Boot has to
 * succeed first, because a match starts from a button of the menu scene.
 */
#include "runtime/headless/headless_app.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "match/game_controller.h"
#include "match/game_settings.h"
#include "engine/ui.h"
#include "runtime/headless/autopilot.h"
#include "runtime/headless/match_observer.h"
#include "runtime/net/curl_http_client.h"
#include "scenes/views.h"
#include "ui/view_controller.h"

namespace zf {

namespace {
Button* FindButton(World& world, std::string_view name) {
  GameObject* o = world.Find(name);
  return o ? o->GetComponent<Button>() : nullptr;
}
}  // namespace

HeadlessApp::HeadlessApp(const HeadlessOptions& options)
    : options_(options),
      services_(std::make_unique<HeadlessServices>(options.network ? std::make_unique<CurlHttpClient>() : nullptr)),
      world_(std::make_unique<World>(options.seed)) {
  services_->Install(*world_);
  if (options.autopilot) autopilot_ = std::make_unique<Autopilot>(*world_, services_->input);
}

HeadlessApp::~HeadlessApp() {
  // The world goes first: its components unregister from the services.
  autopilot_.reset();
  world_.reset();
}

void HeadlessApp::Frame() {
  // Taken before the work, so the sleep covers only what is left: with 0.02 s frames and 5 ms of
  // work it waits about 15 ms. A frame that overran does not sleep.
  const auto start = std::chrono::steady_clock::now();
  // The autopilot goes first so that this frame's world step sees its input; the services clear
  // key edges and ended touches after the step.
  if (autopilot_) autopilot_->Drive();
  services_->Frame(*world_, options_.frameSeconds);
  if (options_.realtime) {
    const auto frame = std::chrono::duration<double>(options_.frameSeconds);
    std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame));
  }
}

bool HeadlessApp::Boot() {
  scenes::RegisterViews(*world_, options_.view);
  world_->LoadScene("Menu");
  // Scene loading may need several frames, so the view controller is looked up again on each pass,
  // and the wait gives up after 600.
  for (int i = 0; i < 600; ++i) {
    Frame();
    auto* views = world_->FindObjectOfType<ViewController>();
    if (views && views->isGameViewLoaded() && views->currentView == "Menu") return true;
  }
  Log::Error("The menu did not come up");
  return false;
}

MatchReport HeadlessApp::PlayBotMatch() {
  MatchReport report;
  report.seed = options_.seed;
  const auto wallStart = std::chrono::steady_clock::now();
  World& w = *world_;
  auto* settings = w.FindObjectOfType<GameSettings>(true);
  if (settings && options_.gameTime > 0) settings->gameTime = options_.gameTime;
  const int length = settings ? settings->gameTime : 240;

  Button* start = FindButton(w, "BotMatchButton");
  if (!start) {
    Log::Error("The menu has no bot-match control");
    return report;
  }
  start->Click();
  // Made only after the click: the observer looks up the controller and the ball once, in its
  // constructor, and records nothing if either was not found.
  MatchObserver observer(w);
  Ref<GameController> gc = w.FindObjectOfType<GameController>(true);
  const double startGame = w.time().gameTime();
  // The whole match, its goals' pauses and the way to the result, with room to spare.
  const int maxFrames = static_cast<int>((length + 120) / options_.frameSeconds);
  for (int i = 0; i < maxFrames; ++i) {
    Frame();
    ++report.frames;
    observer.Observe(w.time().deltaTime());
    GameController* g = gc.get();
    GameObject* result = g ? g->resultEntity.get() : nullptr;
    if (result && result->activeInHierarchy()) {
      report.reachedResult = true;
      break;
    }
  }
  // Let the result screen settle (the backend answer, if any, arrives meanwhile).
  for (int i = 0; i < 60; ++i) {
    Frame();
    ++report.frames;
  }
  // Scores and result texts are read before Continue is clicked, while the result screen is still
  // up.
  observer.Fill(report);
  if (GameController* g = gc.get()) {
    if (Text* coins = g->coinText.get()) report.coinText = coins->text;
    if (Text* xp = g->xpText.get()) report.xpText = xp->text;
  }
  report.gameSeconds = w.time().gameTime() - startGame;

  if (Button* cont = FindButton(w, "ContinueButton")) cont->Click();
  for (int i = 0; i < 120; ++i) {
    Frame();
    auto* views = w.FindObjectOfType<ViewController>();
    if (views && views->currentView == "Menu") {
      GameController* g = gc.get();
      // The view name alone is not enough: the match controller must also be gone or inactive.
      report.returnedToMenu = !g || !g->gameObject().activeInHierarchy();
      if (report.returnedToMenu) break;
    }
  }
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return report;
}

int RunHeadless(const HeadlessOptions& options) {
  // The report owns stdout; the log goes to stderr and only warnings and errors by default.
  Log::SetConsoleLevel(LogLevel::Warning);
  std::vector<MatchReport> reports;
  for (int m = 0; m < options.matches; ++m) {
    HeadlessOptions one = options;
    // Each match has its own seed: a base of 7 and three matches give 7, 8 and 9, so the third can
    // be started alone with seed 9.
    one.seed = options.seed + static_cast<uint64_t>(m);
    HeadlessApp app(one);
    if (!app.Boot()) return 1;
    MatchReport r = app.PlayBotMatch();
    if (!r.reachedResult) {
      Log::Error("The match did not reach its result screen");
      std::cout << FormatReport(r, options.json);
      return 1;
    }
    if (options.matches == 1) {
      std::cout << FormatReport(r, options.json);
      // A single match needs the return to the menu for exit status 0; in a series, reaching the
      // result screen is enough.
      return r.returnedToMenu ? 0 : 1;
    }
    // In JSON mode the reports of a completed series are left to the summary, so output stays one
    // piece.
    if (!options.json) std::cout << FormatReport(r, false) << "\n";
    reports.push_back(std::move(r));
  }
  std::cout << FormatSummary(reports, options.json);
  return 0;
}

}  // namespace zf
