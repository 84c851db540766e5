#pragma once
// The game in a window: SDL input through the input mapper, the OpenGL renderer drawing the
// world, OpenAL sound, settings kept in a file, the backend over HTTP.

#include <cstdint>
#include <string>

#include "runner/headless_app.h"

namespace zf {

class DesktopServices;
struct PitchLayout;

namespace render {
class Window;
enum class RenderQuality;
}  // namespace render
namespace desktop {
struct PitchMeshSizes;
}

/// The renderer's mesh sizes for the game's pitch and ball.
desktop::PitchMeshSizes PitchMeshesFor(const PitchLayout& pitch);

struct DesktopOptions {
  uint64_t seed = 1;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  /// When set: render one moment to this PNG and exit.
  std::string screenshotPath;
  std::string screenshotView = "match";
  /// Screenshot mode: frames after the moment (-1: the view's own default). In a window: when
  /// positive, the app closes itself after this many frames and logs the frame rate it reached.
  int screenshotFrames = -1;
  std::string deepLink;
  /// When positive: measure the menu and this many seconds of a bot match, print the frame
  /// rates and draw counts, and exit (see desktop_app_stats.h).
  double frameStatsSeconds = 0.0;
  /// With frameStatsSeconds: each pass of a frame is finished and timed, and the report gives
  /// the mean time per pass (the frames themselves are then slower).
  bool passTimes = false;
  /// The renderer's quality: "auto" (light on a software rasteriser), "full" or "light".
  std::string renderQuality = "auto";
  /// Draws the font's ASCII glyphs before the first frame and the others over the next frames
  /// (the browser page, whose first frame comes sooner so); else all before the first frame.
  bool bakeGlyphsLater = false;
};

/// The renderer's quality named "full" or "light"; anything else is automatic.
render::RenderQuality RenderQualityNamed(const std::string& name);

/// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();

/// The game in `window` on `services`: the menu first, then frames (events, the services'
/// frame, the effects, the picture, pacing to the game's frame rate) until the window is closed
/// or, when `options.screenshotFrames` is positive, that many frames have run. Stores the
/// settings on the way out. Returns the exit code: 0, or 1 when the renderer cannot start.
int RunGameLoop(render::Window& window, DesktopServices& services, const DesktopOptions& options);

/// Opens the window and runs the game until it is closed (exit code 0). With a screenshot path
/// it renders that moment instead (see screenshot.h). Without a display, or when the display
/// cannot be opened, it logs so and plays the headless match (as ./play does). Returns the
/// process exit code.
int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless);

/// `zanfara --post-notification TITLE TEXT`: shows one notification through the session bus's
/// notification service now and exits (0 when the service took it). The user's scheduler
/// starts this for the reminders the game handed it as it closed.
int PostNotificationNow(const std::string& title, const std::string& text);

}  // namespace zf
