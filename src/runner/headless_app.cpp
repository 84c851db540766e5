#include "runner/headless_app.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "backend/bot_match_recorder.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "rules/game_settings.h"
#include "runner/autopilot.h"
#include "runner/match_observer.h"
#include "runtime/headless/settled_http_client.h"
#include "runtime/net/system_http_client.h"
#include "scenes/views.h"
#include "ui/view_controller.h"

namespace zf {

namespace {
// How long, in real time, a finished match waits for the backend's answers still on their way.
constexpr std::chrono::seconds kBackendSettleLimit{5};

Button* FindButton(World& world, std::string_view name) {
  GameObject* o = world.Find(name);
  return o ? o->GetComponent<Button>() : nullptr;
}
}  // namespace

HeadlessApp::HeadlessApp(const HeadlessOptions& options)
    : options_(options),
      services_(std::make_unique<HeadlessServices>(
          options.network ? std::make_unique<SettledHttpClient>(MakeSystemHttpClient()) : nullptr)),
      world_(std::make_unique<World>(options.seed)) {
  services_->Install(*world_);
  world_->services().screenShown = options.screenShown;
  if (options.autopilot) autopilot_ = std::make_unique<Autopilot>(*world_, services_->input);
}

HeadlessApp::~HeadlessApp() {
  // The world goes first: its components unregister from the services.
  autopilot_.reset();
  world_.reset();
}

void HeadlessApp::Frame() {
  const auto start = std::chrono::steady_clock::now();
  if (autopilot_) autopilot_->Drive();
  services_->Frame(*world_, options_.frameSeconds);
  if (options_.realtime) {
    // Frames keep to a schedule of their own: a late frame (a busy machine) is made up by the
    // next ones, so the game's clocks keep to the wall clock (the room server's clock, and the
    // stamps it checks against it, run in real time). Only past kMaxRealtimeLag behind does the
    // schedule start again from now.
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options_.frameSeconds));
    if (nextFrame_ == std::chrono::steady_clock::time_point{}) nextFrame_ = start;
    nextFrame_ += frame;
    const auto now = std::chrono::steady_clock::now();
    if (now - nextFrame_ > std::chrono::duration<double>(kMaxRealtimeLag)) {
      Log::Warning("The headless game is " + LogNumber(std::chrono::duration<double>(now - nextFrame_).count()) +
                   " s behind real time; its clocks start again from now");
      nextFrame_ = now;
    }
    std::this_thread::sleep_until(nextFrame_);
  }
}

bool HeadlessApp::Boot() {
  scenes::RegisterViews(*world_, options_.view);
  world_->LoadScene("Menu");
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
  // Let the result screen settle. A headless match runs far faster than real time, so the
  // backend's answers about this match (its start and its end) may still be on their way: wait
  // for them, within a limit of real time, or the process would end before they are recorded.
  for (int i = 0; i < 60; ++i) {
    Frame();
    ++report.frames;
  }
  const auto settleStart = std::chrono::steady_clock::now();
  while (w.services().http && w.services().http->pendingCount() > 0 &&
         std::chrono::steady_clock::now() - settleStart < kBackendSettleLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Frame();
    ++report.frames;
  }
  observer.Fill(report);
  if (const auto* record = w.FindObjectOfType<BotMatchRecorder>(true)) {
    if (Text* coins = record->coinText.get()) report.coinText = coins->text;
    if (Text* xp = record->xpText.get()) report.xpText = xp->text;
  }
  report.gameSeconds = w.time().gameTime() - startGame;

  if (Button* cont = FindButton(w, "ContinueButton")) cont->Click();
  for (int i = 0; i < 120; ++i) {
    Frame();
    auto* views = w.FindObjectOfType<ViewController>();
    if (views && views->currentView == "Menu") {
      GameController* g = gc.get();
      report.returnedToMenu = !g || !g->gameObject().activeInHierarchy();
      if (report.returnedToMenu) break;
    }
  }
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return report;
}

namespace {

/// Plays one match of `options` (its seed) to its report.
std::optional<MatchReport> PlayOne(const HeadlessOptions& options) {
  HeadlessApp app(options);
  if (!app.Boot()) return std::nullopt;
  return app.PlayBotMatch();
}

/// Plays the seeds of `options` across `options.jobs` processes at once: each match in a fresh
/// process of its own (forked before any of it is built), so every seed's match is the one a
/// run of that seed alone plays. The reports come back in seed order; a match whose process
/// failed gives none.
std::vector<std::optional<MatchReport>> PlayInProcesses(const HeadlessOptions& options) {
  const int count = options.matches;
  std::vector<std::optional<MatchReport>> reports(static_cast<size_t>(count));
  struct Child {
    pid_t pid;
    int fd;
    int index;
    std::string text;
  };
  std::vector<Child> running;
  int next = 0;
  std::cout.flush();
  std::cerr.flush();
  while (next < count || !running.empty()) {
    while (next < count && static_cast<int>(running.size()) < options.jobs) {
      int pipeFds[2];
      if (pipe(pipeFds) != 0) {
        Log::Error(std::string("No pipe for a match process: ") + std::strerror(errno));
        return reports;
      }
      HeadlessOptions one = options;
      one.seed = options.seed + static_cast<uint64_t>(next);
      one.matches = 1;
      const pid_t pid = fork();
      if (pid == 0) {
        close(pipeFds[0]);
        const std::optional<MatchReport> r = PlayOne(one);
        const std::string wire = r ? ReportToWire(*r) : std::string();
        size_t written = 0;
        while (written < wire.size()) {
          const ssize_t n = write(pipeFds[1], wire.data() + written, wire.size() - written);
          if (n <= 0) break;
          written += static_cast<size_t>(n);
        }
        close(pipeFds[1]);
        _exit(r ? 0 : 1);
      }
      close(pipeFds[1]);
      if (pid < 0) {
        Log::Error(std::string("No process for a match: ") + std::strerror(errno));
        close(pipeFds[0]);
        return reports;
      }
      running.push_back({pid, pipeFds[0], next, {}});
      ++next;
    }
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t i = fds.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Child& c = running[i];
      char buf[65536];
      const ssize_t n = read(c.fd, buf, sizeof buf);
      if (n > 0) {
        c.text.append(buf, static_cast<size_t>(n));
        continue;
      }
      close(c.fd);
      int status = 0;
      waitpid(c.pid, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        reports[static_cast<size_t>(c.index)] = ReportFromWire(c.text);
      } else {
        Log::Error("The match of seed " + std::to_string(options.seed + static_cast<uint64_t>(c.index)) +
                   " ended without a report");
      }
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return reports;
}

}  // namespace

int RunHeadless(const HeadlessOptions& given) {
  // The report owns stdout; the log goes to stderr and only warnings and errors by default.
  Log::SetConsoleLevel(LogLevel::Warning);
  // Nothing draws these matches' frames.
  HeadlessOptions options = given;
  options.screenShown = false;
  std::vector<MatchReport> reports;
  if (options.jobs > 1 && options.matches > 1) {
    for (std::optional<MatchReport>& r : PlayInProcesses(options)) {
      if (!r || !r->reachedResult) {
        Log::Error("A match did not reach its result screen");
        return 1;
      }
      if (!options.json) std::cout << FormatReport(*r, false) << "\n";
      reports.push_back(std::move(*r));
    }
    std::cout << FormatSummary(reports, options.json);
    return 0;
  }
  for (int m = 0; m < options.matches; ++m) {
    HeadlessOptions one = options;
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
      return r.returnedToMenu ? 0 : 1;
    }
    if (!options.json) std::cout << FormatReport(r, false) << "\n";
    reports.push_back(std::move(r));
  }
  std::cout << FormatSummary(reports, options.json);
  return 0;
}

}  // namespace zf
