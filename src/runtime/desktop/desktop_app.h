#pragma once
// The game in a window: SDL input through the input mapper, the OpenGL renderer drawing the
// world, OpenAL sound, settings kept in a file, the backend over HTTP.

#include <cstdint>
#include <string>

#include "runtime/headless/headless_app.h"

namespace zf {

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
};

/// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool HasDisplay();

/// Opens the window and runs the game until it is closed (exit code 0). With a screenshot path
/// it renders that moment instead (see screenshot.h). Without a display, or when the display
/// cannot be opened, it logs so and plays the headless match (as ./play does). Returns the
/// process exit code.
int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless);

}  // namespace zf
