/*
 * Starts the game on a desktop and keeps its frames in time. RunDesktop takes the first way to run
 * that applies: a screenshot, frame statistics, handing a deep link to a running game, a headless
 * match when no window can be had, or the windowed game. For the last it creates the window, then
 * the services sized to it, and lends both to RunGameLoop, which runs frames until the loop ends
 * and then saves the settings. PostNotificationNow stands apart: it needs neither window nor game.
 */
#include "runner/desktop_app.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <SDL2/SDL.h>

#include "analytics/analytics.h"
#include "backend/closet.h"
#include "ball/ball.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "runner/desktop_app_stats.h"
#include "runner/game_loop.h"
#include "runner/screenshot.h"
#include "runner/thumbnails.h"
#include "runtime/audio/openal_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/desktop/app_state.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/desktop/frame_pacing.h"
#include "runtime/desktop/sdl_input.h"
#include "runtime/desktop/single_instance.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/net/system_http_client.h"
#include "runtime/notify/user_scheduler.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/pitch_layout.h"
#include "scenes/views.h"
#include "ui/view_controller.h"

namespace zf {

desktop::PitchMeshSizes PitchMeshesFor(const PitchLayout& pitch) {
  desktop::PitchMeshSizes m;
  m.halfLength = pitch.halfLength;
  m.halfWidth = pitch.halfWidth;
  m.sideMargin = pitch.sideMargin;
  m.endMargin = pitch.endMargin;
  m.wallHeight = pitch.wallHeight;
  m.wallThickness = pitch.wallThickness;
  m.goalWidth = pitch.goalWidth;
  m.goalHeight = pitch.goalHeight;
  m.goalDepth = pitch.goalDepth;
  m.postRadius = pitch.postRadius;
  // The radius comes from a default BallBodyDef, so a different pitch layout leaves the ball's
  // size alone.
  m.ballRadius = BallBodyDef{}.radius;
  return m;
}

// The match is exact and case-sensitive; any other name, the empty one included, gives Automatic.
render::RenderQuality RenderQualityNamed(const std::string& name) {
  if (name == "full") return render::RenderQuality::Full;
  if (name == "light") return render::RenderQuality::Light;
  return render::RenderQuality::Automatic;
}

namespace {
using Clock = desktop::FrameClock;
// A frame longer than this (a stall, a dragged window) advances the game by this much only.
constexpr double kLongestFrame = 0.1;
}  // namespace

// Returns 1 without saving settings when the loop does not start, else 0. The inner block destroys
// the loop before the save, so values stored during its teardown are written too.
int RunGameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options) {
  {
    GameLoop loop(window, services, options);
    if (!loop.started()) return 1;
    // Links opened while the game runs come in through the one-game socket.
    std::unique_ptr<SingleInstance> single = std::make_unique<SingleInstance>();
    // Without the socket the game still runs; the null pointer just skips the link polling below.
    if (!single->Listen(SingleInstance::DefaultPath())) single.reset();
    bool vsync = false;
    double frameSeconds = 1.0 / 60.0;
    const auto started = Clock::now();
    for (;;) {
      const auto frameStart = Clock::now();
      if (!loop.Frame(frameSeconds)) break;
      if (single) {
        for (const std::string& link : single->Poll()) {
          Log::Info("Deep link from another start: " + link);
          services.device->DeliverDeepLink(link);
        }
      }
      // The game sets its frame rate and vertical sync when it starts (60, off): pace the loop
      // to them from then on.
      const int target = loop.world().time().targetFrameRate();
      // Until the game sets a positive rate, frames run with neither a wait nor a change of
      // vertical sync.
      if (target > 0) {
        const bool wantVsync = loop.world().time().vSyncCount() > 0;
        if (wantVsync != vsync) {
          window.SetVsync(wantVsync);
          vsync = wantVsync;
        }
      }
      if (target > 0 && !vsync) {
        // The due time counts from the frame's start, so work shortens the wait: at a target of
        // 60, a frame that took 5 ms waits about 11.7 ms more.
        const auto due =
            frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
        desktop::WaitForFrameEnd(due);
      }
      // Measured after the wait, so the next frame advances by the full paced time. A stall of
      // 0.35 s is passed on as 0.1 s.
      frameSeconds = std::clamp(std::chrono::duration<double>(Clock::now() - frameStart).count(), 0.0, kLongestFrame);
      // Zero or a negative count means no limit on frames.
      if (options.screenshotFrames > 0 && loop.frames() >= static_cast<uint64_t>(options.screenshotFrames)) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Guards the division; adding 0.5 rounds to the nearest whole rate, so 3590 frames in 60 s
    // logs 60.
    if (seconds > 0.0)
      Log::Info("Closed after " + std::to_string(loop.frames()) + " frames, " +
                std::to_string(static_cast<int>(static_cast<double>(loop.frames()) / seconds + 0.5)) +
                " frames per second");
  }
  // Whatever the game stored is kept for the next start.
  services.settings->Save();
  return 0;
}

// A variable that is set but empty counts as unset. A true result does not promise a window, so
// RunDesktop still checks the created one.
bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wl != nullptr && *wl != '\0');
}

int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless) {
  if (!options.screenshotPath.empty()) return RunScreenshot(options, headless);
  if (options.frameStatsSeconds > 0.0) return RunFrameStats(options, headless);
  if (!options.deepLink.empty() && SingleInstance::Forward(SingleInstance::DefaultPath(), options.deepLink)) {
    Log::Info("The game is already running: the link was handed to it");
    return 0;
  }
  if (!HasDisplay()) {
    Log::Warning("No display (DISPLAY and WAYLAND_DISPLAY are unset): playing a headless bot match instead");
    return RunHeadless(headless);
  }
  render::WindowOptions wo;
  wo.width = options.width;
  wo.height = options.height;
  wo.fullscreen = options.fullscreen;
  wo.resizable = true;
  wo.vsync = false;
  auto window = render::Window::Create(wo);
  // The offscreen driver yields a window nobody can see, so it is treated like a failed creation.
  if (!window || window->VideoDriver() == "offscreen") {
    window.reset();
    Log::Warning("The display cannot be opened: playing a headless bot match instead");
    return RunHeadless(headless);
  }
  const auto settingsFile = FileSettingsStore::DefaultDirectory() / "settings.json";
  const glm::ivec2 pixels = window->DrawableSize();
  DesktopServices services(CreateSystemAudioDevice(), std::make_unique<FileSettingsStore>(settingsFile),
                           MakeSystemHttpClient(), pixels.x, pixels.y);
  // The analytics go to the collector and the backend's event post of the chosen addresses.
  services.UseCollector(AnalyticsConfig::CollectorUrl(services.settings.get()));
  Analytics::SetUrls(AnalyticsConfig::CollectorUrl(services.settings.get()),
                     AnalyticsConfig::GameUrl(services.settings.get()));
  services.device->launchBrowser = true;
  // Reminders still waiting when the game closes go to the user's session scheduler, which
  // starts this binary to post each one at its time.
  std::error_code ec;
  // The link resolves to this binary's real path. The error code overload reports failure without
  // throwing, and then no user scheduler is installed.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) services.notifications->UseUserScheduler(std::make_unique<UserScheduler>(self.string()));
  return RunGameLoop(*window, services, options);
}

// Returns 0 once no answer is awaited, 1 without a connection or when answers are still due after
// six seconds.
int PostNotificationNow(const std::string& title, const std::string& text) {
  DesktopNotificationService service;
  if (!service.connected()) {
    Log::Error("No session bus with a notification service: \"" + title + "\" is not shown");
    return 1;
  }
  service.SendWithId({title, text, std::chrono::system_clock::now()}, "", 1);
  // The service answers within its reply time; the loop is bounded by it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  service.Poll();
  while (service.awaitingAnswers() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    service.Poll();
  }
  return service.awaitingAnswers() ? 1 : 0;
}

}  // namespace zf
