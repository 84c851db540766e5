#include "runner/game_loop.h"

#include <SDL2/SDL.h>

#include "backend/closet.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "runner/desktop_app.h"
#include "runner/thumbnails.h"
#include "runtime/core/user_folders.h"
#include "runtime/desktop/desktop_services.h"
#include "runtime/desktop/sdl_input.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"
#include "scenes/pitch_layout.h"
#include "scenes/views.h"
#include "ui/view_controller.h"

namespace zf {

namespace {

/// The stored preference that says whether the window is fullscreen ("On"/"Off").
constexpr std::string_view kFullscreenKey = "Fullscreen";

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

}  // namespace

/// SDL's game controllers and text input for the length of the loop.
struct GameLoop::Session {
  Session() {
    controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllers) Log::Warning(std::string("Game controllers are not available: ") + SDL_GetError());
    SDL_StartTextInput();
  }
  ~Session() {
    SDL_StopTextInput();
    if (controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool controllers = false;
};

GameLoop::GameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options)
    : window_(window), services_(services), deepLink_(options.deepLink), deepLinkSent_(options.deepLink.empty()) {
  render::RendererOptions rendererOptions;
  rendererOptions.quality = RenderQualityNamed(options.renderQuality);
  if (options.bakeGlyphsLater) rendererOptions.glyphBaking = render::GlyphBaking::AsciiFirst;
  renderer_ = render::Renderer::Create(window, rendererOptions);
  if (!renderer_) {
    Log::Error("The renderer could not start; closing");
    return;
  }
  Log::Info("Window on " + window.VideoDriver() + ", OpenGL " + window.GlDescription() +
            (renderer_->Quality() == render::RenderQuality::Light ? ", light shadows" : ""));
  // The closet's thumbnails are drawn once into the user's cache folder (never the working
  // folder), before the first frame is shown; not in a run that closes itself after some
  // frames (it measures the frame rate).
  const std::string folder = (UserCacheDirectory() / "thumbnails").string();
  ClosetContent::thumbnailFolder = folder;
  if (options.screenshotFrames <= 0 && !desktop::ThumbnailsComplete(folder))
    desktop::MakeThumbnails(*renderer_, window.DrawableSize().x, window.DrawableSize().y, folder);
  world_ = std::make_unique<World>(options.seed);
  services.Install(*world_);
  desktop::WorldRendererOptions ro;
  ro.pitch = PitchMeshesFor(PitchLayout{});
  ro.keyCaps = desktop::HudKeyCaps(services.input.bindings());
  drawer_ = std::make_unique<desktop::WorldRenderer>(*renderer_, ro);
  sdl_ = std::make_unique<Session>();
  pump_ = std::make_unique<SdlInput>(services.input);
  scenes::RegisterViews(*world_);
  world_->LoadScene("Menu");
  World* hitWorld = world_.get();
  services.input.isControlAt = [hitWorld](Vector2 point) {
    const EventSystem* events = EventSystem::Current(*hitWorld);
    const GameObject* hit = events ? events->Raycast(point) : nullptr;
    return hit && hit->GetComponent<Button>();
  };
  lastFullscreenAsked_ = window.IsFullscreen();
  // --fullscreen on the command line asks for it this time and from now on.
  if (window.IsFullscreen()) services.settings->SetString(kFullscreenKey, "On");
}

GameLoop::~GameLoop() {
  // The members go in the order the desktop loop always closed them: input, SDL's session,
  // the drawer, the world, then the renderer.
  services_.input.isControlAt = nullptr;
}

bool GameLoop::Frame(double frameSeconds) {
  World& world = *world_;
  const WindowEvents events = PumpEvents(*pump_);
  if (events.quit || services_.device->quitRequested()) return false;
  // Fullscreen is a stored preference (the settings page writes it); F11 flips it there.
  if (events.toggleFullscreen) {
    services_.settings->SetString(kFullscreenKey, window_.IsFullscreen() ? "Off" : "On");
    services_.settings->Save();
  }
  if (const bool wanted = services_.settings->GetString(kFullscreenKey, "Off") == "On";
      wanted != window_.IsFullscreen() && wanted != lastFullscreenAsked_) {
    window_.SetFullscreen(wanted);
    lastFullscreenAsked_ = wanted;
  } else if (wanted == window_.IsFullscreen()) {
    lastFullscreenAsked_ = wanted;
  }
  appState_.Apply(world, events.app);
  const glm::ivec2 size = window_.DrawableSize();
  if (size.x > 0 && size.y > 0 && (size.x != services_.input.screenWidth() || size.y != services_.input.screenHeight()))
    services_.input.SetScreenSize(size.x, size.y);

  services_.Frame(world, frameSeconds);
  drawer_->Animate(world);
  if (!appState_.minimized()) {
    drawer_->Render(world);
    window_.Swap();
  }
  ++frames_;

  if (!deepLinkSent_) {
    const auto* views = world.FindObjectOfType<ViewController>();
    if (views && views->isGameViewLoaded()) {
      services_.device->DeliverDeepLink(deepLink_);
      deepLinkSent_ = true;
    }
  }
  return true;
}

}  // namespace zf
