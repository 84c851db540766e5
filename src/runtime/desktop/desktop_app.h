#pragma once
// The game in a window: SDL input, the OpenGL renderer drawing the world, OpenAL sound.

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
  int screenshotFrames = -1;  // -1: the view's own default
  std::string deepLink;
};

/// Opens the window and runs the game until it is closed. Without a display it falls back to
/// the headless match (as ./play does) and says so. Returns the process exit code.
int RunDesktop(const DesktopOptions& options, const HeadlessOptions& headless);

}  // namespace zf
