#pragma once
// Screenshot mode: the app is built offscreen, driven like the headless runner (the autopilot
// plays the user's avatar) to a chosen moment, and that frame is rendered to a picture.
//   menu    after boot
//   match   the bot match started, then N frames (360: after the countdown, players moving)
//   goal    until the first goal, then N frames (20: the celebration)
//   result  a short match (15 s of game time unless told otherwise) until the result screen,
//           then N frames (30)
//   closet, leaderboard, profile
//           the account's views on a sample account, opened from the menu, then N frames

#include <cstdint>
#include <memory>
#include <string>

#include "runner/headless_app.h"
#include "runner/picture_backend.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/image.h"

namespace zf {

struct DesktopOptions;

namespace render {
class Window;
class Renderer;
}  // namespace render

struct ScreenshotOptions {
  /// "menu", "match", "goal", "result", "closet", "leaderboard" or "profile".
  std::string view = "match";
  /// Frames after the moment is reached; -1 takes the view's default.
  int frames = -1;
  int width = 1280;
  int height = 720;
  uint64_t seed = 1;
  /// Match length in seconds of game time; 0 keeps the game's setting (15 for "result").
  int gameTime = 0;
  /// A window never shown; a shown one (on a display, Xvfb included) can present its frames.
  bool hiddenWindow = true;
  /// The renderer finishes and times each pass (FrameStats::passMilliseconds); slows the frame.
  bool timePasses = false;
  /// "auto", "full" or "light" (see render::RenderQuality).
  std::string quality = "auto";
};

/// The frames a view waits after its moment when none are asked for.
int DefaultScreenshotFrames(const std::string& view);

/// The app with an offscreen window and the world renderer, for screenshots and tests.
class ScreenshotSession {
 public:
  /// Opens a hidden window with its renderer and boots the app to the menu. Null, with the
  /// reason in `error`, when there is no OpenGL context, the view is unknown or the menu does
  /// not come up.
  static std::unique_ptr<ScreenshotSession> Create(const ScreenshotOptions& options, std::string& error);
  ~ScreenshotSession();
  ScreenshotSession(const ScreenshotSession&) = delete;
  ScreenshotSession& operator=(const ScreenshotSession&) = delete;

  /// Drives the app to the view's moment and the frames after it. False, with the reason in
  /// `error`, when the moment never comes (no goal in the whole match, no result screen).
  bool Advance(std::string& error);
  /// Runs one app frame (autopilot, services, world) and advances the effects.
  void Frame();
  /// Renders the current state of the world and reads the picture back.
  render::Image Render();
  /// Shows the last rendered frame in the window.
  void Present();

  /// The app being driven (its world, services and autopilot).
  HeadlessApp& app() { return *app_; }
  /// The app's world.
  World& world() { return app_->world(); }
  /// What draws the world.
  desktop::WorldRenderer& worldRenderer() { return *worldRenderer_; }
  /// The renderer of the hidden window.
  render::Renderer& renderer() { return *renderer_; }
  /// The window the frames are drawn in.
  render::Window& window() { return *window_; }
  /// Presses the menu's bot-match control (the match's length set from the options first).
  /// False, with the reason in `error`, when the menu has no such control.
  bool StartBotMatch(std::string& error);
  /// The options it was made with (the result view's default game time filled in).
  const ScreenshotOptions& options() const { return options_; }

 private:
  ScreenshotSession() = default;
  bool OpenAccountView(std::string& error);
  /// Answers the account views' requests (absent for the other views).
  std::unique_ptr<PictureBackend> pictureBackend_;
  ScreenshotOptions options_;
  std::unique_ptr<render::Window> window_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<desktop::WorldRenderer> worldRenderer_;
  std::unique_ptr<HeadlessApp> app_;
};

/// Runs `zanfara --screenshot FILE`: renders the moment, writes the PNG and returns the exit
/// code (0 on success; 1 with a logged reason otherwise).
int RunScreenshot(const DesktopOptions& options, const HeadlessOptions& headless);

}  // namespace zf
