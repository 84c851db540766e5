#pragma once
// One turn of the game in a window as a function: the window's events, the services' frame,
// the effects and the picture. The desktop calls it in its own paced loop (RunGameLoop); the
// browser calls it once per animation frame.

#include <memory>

#include "engine/engine.h"
#include "runtime/desktop/app_state.h"

namespace zf {

class DesktopServices;
class SdlInput;
struct DesktopOptions;

namespace render {
class Renderer;
class Window;
}  // namespace render
namespace desktop {
class WorldRenderer;
}

class GameLoop {
 public:
  /// Starts the renderer on `window`, draws the closet's thumbnails when they are missing (not
  /// in a run that closes itself after some frames), installs the services into a new world
  /// and loads the menu. `started()` says whether the renderer came up.
  GameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options);
  ~GameLoop();
  GameLoop(const GameLoop&) = delete;
  GameLoop& operator=(const GameLoop&) = delete;

  bool started() const { return renderer_ != nullptr; }
  /// One turn of `frameSeconds` of real time. False when the game asks to close (the window
  /// was closed, or the game quit); nothing is run then.
  bool Frame(double frameSeconds);

  World& world() { return *world_; }
  render::Renderer& renderer() { return *renderer_; }
  uint64_t frames() const { return frames_; }

 private:
  struct Session;
  render::Window& window_;
  DesktopServices& services_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<World> world_;
  std::unique_ptr<desktop::WorldRenderer> drawer_;
  std::unique_ptr<Session> sdl_;
  std::unique_ptr<SdlInput> pump_;
  std::string deepLink_;
  bool deepLinkSent_ = true;
  AppStateRelay appState_;
  bool lastFullscreenAsked_ = false;
  uint64_t frames_ = 0;
};

}  // namespace zf
