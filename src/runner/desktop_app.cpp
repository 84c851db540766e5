#include "runner/desktop_app.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <SDL2/SDL.h>

#include "analytics/analytics.h"
#include "backend/closet.h"
#include "ball/ball.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "runner/desktop_app_stats.h"
#include "runner/screenshot.h"
#include "runner/thumbnails.h"
#include "runtime/audio/openal_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/core/user_folders.h"
#include "runtime/desktop/app_state.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/desktop/frame_pacing.h"
#include "runtime/desktop/sdl_input.h"
#include "runtime/desktop/single_instance.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/net/curl_http_client.h"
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
  m.ballRadius = BallBodyDef{}.radius;
  return m;
}

namespace {
/// The stored preference that says whether the window is fullscreen ("On"/"Off").
constexpr std::string_view kFullscreenKey = "Fullscreen";
}  // namespace

namespace {

using Clock = desktop::FrameClock;

// A frame longer than this (a stall, a dragged window) advances the game by this much only.
constexpr double kLongestFrame = 0.1;

/// What the loop itself acts on among the window's events; input events go to the mapper.
struct WindowEvents {
  bool quit = false;
  bool toggleFullscreen = false;
  AppStateChange app;  // focus and minimised state
};

WindowEvents PumpEvents(SdlInput& input) {
  WindowEvents out;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) out.quit = true;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && e.key.repeat == 0)
      out.toggleFullscreen = true;
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.quit = true;
          break;
        default:
          ReadWindowEvent(e.window.event, out.app);
          break;
      }
    }
    input.Handle(e);
  }
  input.SyncMouseCapture();
  return out;
}

/// SDL's game controllers and text input for the length of the loop.
class SdlSession {
 public:
  SdlSession() {
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllers_) Log::Warning(std::string("Game controllers are not available: ") + SDL_GetError());
    SDL_StartTextInput();
  }
  ~SdlSession() {
    SDL_StopTextInput();
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

 private:
  bool controllers_ = false;
};

}  // namespace

render::RenderQuality RenderQualityNamed(const std::string& name) {
  if (name == "full") return render::RenderQuality::Full;
  if (name == "light") return render::RenderQuality::Light;
  return render::RenderQuality::Automatic;
}

int RunGameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options) {
  render::RendererOptions rendererOptions;
  rendererOptions.quality = RenderQualityNamed(options.renderQuality);
  auto renderer = render::Renderer::Create(window, rendererOptions);
  if (!renderer) {
    Log::Error("The renderer could not start; closing");
    return 1;
  }
  Log::Info("Window on " + window.VideoDriver() + ", OpenGL " + window.GlDescription() +
            (renderer->Quality() == render::RenderQuality::Light ? ", light shadows" : ""));
  // The closet's thumbnails are drawn once into the user's cache folder (never the working
  // folder), before the first frame is shown; not in a run that closes itself after some
  // frames (it measures the frame rate).
  const std::string folder = (UserCacheDirectory() / "thumbnails").string();
  ClosetContent::thumbnailFolder = folder;
  if (options.screenshotFrames <= 0 && !desktop::ThumbnailsComplete(folder))
    desktop::MakeThumbnails(*renderer, window.DrawableSize().x, window.DrawableSize().y, folder);
  {
    World world(options.seed);
    services.Install(world);
    desktop::WorldRendererOptions ro;
    ro.pitch = PitchMeshesFor(PitchLayout{});
    ro.keyCaps = desktop::HudKeyCaps(services.input.bindings());
    desktop::WorldRenderer drawer(*renderer, ro);
    SdlSession sdl;
    SdlInput pump(services.input);
    scenes::RegisterViews(world);
    world.LoadScene("Menu");
    World* hitWorld = &world;
    services.input.isControlAt = [hitWorld](Vector2 point) {
      const EventSystem* events = EventSystem::Current(*hitWorld);
      const GameObject* hit = events ? events->Raycast(point) : nullptr;
      return hit && hit->GetComponent<Button>();
    };

    bool deepLinkSent = options.deepLink.empty();
    // Links opened while the game runs come in through the one-game socket.
    std::unique_ptr<SingleInstance> single = std::make_unique<SingleInstance>();
    if (!single->Listen(SingleInstance::DefaultPath())) single.reset();
    bool vsync = false;
    AppStateRelay appState;
    bool lastFullscreenAsked = window.IsFullscreen();
    // --fullscreen on the command line asks for it this time and from now on.
    if (window.IsFullscreen()) services.settings->SetString(kFullscreenKey, "On");
    double frameSeconds = 1.0 / 60.0;
    uint64_t frames = 0;
    const auto started = Clock::now();
    for (;;) {
      const auto frameStart = Clock::now();
      const WindowEvents events = PumpEvents(pump);
      if (events.quit || services.device->quitRequested()) break;
      // Fullscreen is a stored preference (the settings page writes it); F11 flips it there.
      if (events.toggleFullscreen) {
        services.settings->SetString(kFullscreenKey, window.IsFullscreen() ? "Off" : "On");
        services.settings->Save();
      }
      if (const bool wanted = services.settings->GetString(kFullscreenKey, "Off") == "On";
          wanted != window.IsFullscreen() && wanted != lastFullscreenAsked) {
        window.SetFullscreen(wanted);
        lastFullscreenAsked = wanted;
      } else if (wanted == window.IsFullscreen()) {
        lastFullscreenAsked = wanted;
      }
      appState.Apply(world, events.app);
      const glm::ivec2 size = window.DrawableSize();
      if (size.x > 0 && size.y > 0 &&
          (size.x != services.input.screenWidth() || size.y != services.input.screenHeight()))
        services.input.SetScreenSize(size.x, size.y);

      services.Frame(world, frameSeconds);
      drawer.Animate(world);
      if (!appState.minimized()) {
        drawer.Render(world);
        window.Swap();
      }
      ++frames;

      if (single) {
        for (const std::string& link : single->Poll()) {
          Log::Info("Deep link from another start: " + link);
          services.device->DeliverDeepLink(link);
        }
      }
      if (!deepLinkSent) {
        const auto* views = world.FindObjectOfType<ViewController>();
        if (views && views->isGameViewLoaded()) {
          services.device->DeliverDeepLink(options.deepLink);
          deepLinkSent = true;
        }
      }
      // The game sets its frame rate and vertical sync when it starts (60, off): pace the loop
      // to them from then on.
      const int target = world.time().targetFrameRate();
      if (target > 0) {
        const bool wantVsync = world.time().vSyncCount() > 0;
        if (wantVsync != vsync) {
          window.SetVsync(wantVsync);
          vsync = wantVsync;
        }
      }
      if (target > 0 && !vsync) {
        const auto due =
            frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
        desktop::WaitForFrameEnd(due);
      }
      frameSeconds = std::clamp(std::chrono::duration<double>(Clock::now() - frameStart).count(), 0.0, kLongestFrame);
      if (options.screenshotFrames > 0 && frames >= static_cast<uint64_t>(options.screenshotFrames)) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (seconds > 0.0)
      Log::Info("Closed after " + std::to_string(frames) + " frames, " +
                std::to_string(static_cast<int>(static_cast<double>(frames) / seconds + 0.5)) + " frames per second");
  }
  // Whatever the game stored is kept for the next start.
  services.settings->Save();
  return 0;
}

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
  if (!window || window->VideoDriver() == "offscreen") {
    window.reset();
    Log::Warning("The display cannot be opened: playing a headless bot match instead");
    return RunHeadless(headless);
  }
  const auto settingsFile = FileSettingsStore::DefaultDirectory() / "settings.json";
  const glm::ivec2 pixels = window->DrawableSize();
  DesktopServices services(CreateSystemAudioDevice(), std::make_unique<FileSettingsStore>(settingsFile),
                           std::make_unique<CurlHttpClient>(), pixels.x, pixels.y);
  // The analytics go to the collector and the backend's event post of the chosen addresses.
  services.UseCollector(AnalyticsConfig::CollectorUrl(services.settings.get()));
  Analytics::SetUrls(AnalyticsConfig::CollectorUrl(services.settings.get()),
                     AnalyticsConfig::GameUrl(services.settings.get()));
  services.device->launchBrowser = true;
  return RunGameLoop(*window, services, options);
}

}  // namespace zf
