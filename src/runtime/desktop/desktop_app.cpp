/*
 * Runs the game in a window from start to exit. RunDesktop chooses between a screenshot, a
 * headless match and the window, and for the window builds the services and passes them to
 * RunGameLoop. One pass of that loop drains SDL's events, steps the world through the services,
 * draws it and waits out the rest of the time slot. The measured length of a pass is the step of
 * the next one. Leaving the loop by `break` still reaches the final save of the settings; a
 * renderer that cannot start returns 1 before it.
 */
#include "runtime/desktop/desktop_app.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <SDL2/SDL.h>

#include "engine/log.h"
#include "runtime/audio/openal_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/desktop/frame_pacing.h"
#include "runtime/desktop/screenshot.h"
#include "runtime/desktop/sdl_input.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/net/curl_http_client.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/views.h"
#include "ui/view_controller.h"

namespace zf {

namespace {

using Clock = desktop::FrameClock;

// A frame longer than this (a stall, a dragged window) advances the game by this much only.
constexpr double kLongestFrame = 0.1;

/// What the loop itself acts on among the window's events; input events go to the mapper.
struct WindowEvents {
  bool quit = false;
  bool toggleFullscreen = false;
  std::optional<bool> focus;      // gained (true) or lost (false)
  std::optional<bool> minimized;  // minimised (true) or restored (false)
};

// Drains the whole queue, so several reports in one frame fold into the last: minimised and then
// restored leaves `minimized` false, and the loop sees no change.
WindowEvents PumpEvents(SdlInput& input) {
  WindowEvents out;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) out.quit = true;
    // Key repeats are skipped, or holding F11 would keep flipping the window between its two
    // modes.
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && e.key.repeat == 0) out.toggleFullscreen = true;
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.quit = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.focus = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.focus = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: out.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED: out.minimized = false; break;
        default: break;
      }
    }
    input.Handle(e);
  }
  // Called after the queue is empty, when the mapper has seen the whole batch.
  input.SyncMouseCapture();
  return out;
}

/// SDL's game controllers and text input for the length of the loop.
class SdlSession {
 public:
  SdlSession() {
    // A failure here is not fatal: the game runs without controllers, and the flag keeps the
    // destructor from closing a subsystem that was never opened.
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllers_) Log::Warning(std::string("Game controllers are not available: ") + SDL_GetError());
    SDL_StartTextInput();
  }
  ~SdlSession() {
    SDL_StopTextInput();
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // A copy would stop text input and close the controllers a second time.
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

 private:
  bool controllers_ = false;
};

}  // namespace

int RunGameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options) {
  auto renderer = render::Renderer::Create(window);
  if (!renderer) {
    Log::Error("The renderer could not start; closing");
    return 1;
  }
  Log::Info("Window on " + window.VideoDriver() + ", OpenGL " + window.GlDescription());
  {
    // This block ends before the settings are saved. Its objects go in reverse order, so the
    // renderer's view and the input pump are gone before the world, and the world is gone before
    // `services`, whose raw pointers it holds.
    World world(options.seed);
    services.Install(world);
    desktop::WorldRendererOptions ro;
    ro.keyCaps = desktop::HudKeyCaps(services.input.bindings());
    desktop::WorldRenderer drawer(*renderer, ro);
    SdlSession sdl;
    SdlInput pump(services.input);
    scenes::RegisterViews(world);
    world.LoadScene("Menu");

    // No link counts as already sent, which skips the check in the loop.
    bool deepLinkSent = options.deepLink.empty();
    bool vsync = false;
    bool minimized = false;
    // The first pass has no measured predecessor, so it steps by a nominal sixtieth of a second.
    double frameSeconds = 1.0 / 60.0;
    uint64_t frames = 0;
    const auto started = Clock::now();
    for (;;) {
      const auto frameStart = Clock::now();
      const WindowEvents events = PumpEvents(pump);
      if (events.quit) break;
      if (events.toggleFullscreen) window.ToggleFullscreen();
      if (events.focus) world.SendApplicationFocus(*events.focus);
      // A pause is sent on a real change only; the same report twice reaches the world once.
      if (events.minimized && *events.minimized != minimized) {
        minimized = *events.minimized;
        world.SendApplicationPause(minimized);
      }
      const glm::ivec2 size = window.DrawableSize();
      // A size with a zero side is ignored and the mapper keeps its last usable one.
      if (size.x > 0 && size.y > 0 && (size.x != services.input.screenWidth() || size.y != services.input.screenHeight()))
        services.input.SetScreenSize(size.x, size.y);

      services.Frame(world, frameSeconds);
      drawer.Animate(world);
      // A minimised game still steps its world, sound and network; just the drawing is left out.
      if (!minimized) {
        drawer.Render(world);
        window.Swap();
      }
      ++frames;

      // The link waits until the game view has loaded, is tested after the world's step, and goes
      // out once.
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
      // Until the game sets a positive rate, the loop neither waits nor touches vertical sync.
      if (target > 0) {
        const bool wantVsync = world.time().vSyncCount() > 0;
        if (wantVsync != vsync) {
          window.SetVsync(wantVsync);
          vsync = wantVsync;
        }
      }
      if (target > 0 && !vsync) {
        // The slot is counted from the start of the pass, so time spent on work shortens the wait.
        // At 60 frames per second a pass that worked for 5 ms waits about 11.7 ms more.
        const auto due = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
        desktop::WaitForFrameEnd(due);
      }
      // Measured after the wait, so it covers the full pass. A stall of 2 seconds steps the world
      // by 0.1.
      frameSeconds = std::clamp(std::chrono::duration<double>(Clock::now() - frameStart).count(), 0.0, kLongestFrame);
      if (options.screenshotFrames > 0 && frames >= static_cast<uint64_t>(options.screenshotFrames)) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Adding 0.5 before the cast rounds to the nearest whole number: 600 frames in 10.2 seconds is
    // 58.8, logged as 59. The test avoids dividing by zero.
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
  // A variable that is set but empty counts as no display.
  return (x != nullptr && *x != '\0') || (wl != nullptr && *wl != '\0');
}

int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless) {
  // Tested before the display, so a screenshot can be asked for where there is none.
  if (!options.screenshotPath.empty()) return RunScreenshot(options, headless);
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
  // An "offscreen" driver means SDL opened a window nobody can see, so it is treated like a
  // failure. The window is closed before the headless match starts.
  if (!window || window->VideoDriver() == "offscreen") {
    window.reset();
    Log::Warning("The display cannot be opened: playing a headless bot match instead");
    return RunHeadless(headless);
  }
  const auto settingsFile = FileSettingsStore::DefaultDirectory() / "settings.json";
  const glm::ivec2 pixels = window->DrawableSize();
  // Built after the window, so the services are destroyed before it.
  DesktopServices services(CreateSystemAudioDevice(), std::make_unique<FileSettingsStore>(settingsFile),
                           std::make_unique<CurlHttpClient>(), pixels.x, pixels.y);
  services.device->launchBrowser = true;
  return RunGameLoop(*window, services, options);
}

}  // namespace zf
