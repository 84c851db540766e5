#pragma once
// Frame statistics of the desktop game: a bot match and the menu drawn in a window at a chosen
// size, with the frame rate the machine reaches and what each frame asked of the GPU.

#include <span>
#include <string>

#include "runtime/render/renderer.h"

namespace zf {

struct DesktopOptions;
struct HeadlessOptions;

/// One drawn frame: its wall time (the game's frame, the draw and the swap) and the renderer's
/// counters.
struct FrameSample {
  double milliseconds = 0.0;
  int drawCalls = 0;
  int triangles = 0;
  int shadowTriangles = 0;
  int stateChanges = 0;  ///< programs and textures bound
  /// Time per pass when the renderer times them (zero otherwise).
  double passMilliseconds[render::kFramePassCount] = {};
};

/// A view's frames summed up.
struct ViewFrameSummary {
  int frames = 0;
  double seconds = 0.0;
  double meanFps = 0.0;      ///< frames over their summed time
  double meanFrameMs = 0.0;  ///< summed time over frames
  double slowFrameMs = 0.0;  ///< the 95th percentile of frame time (5 % of frames are slower)
  double slowFps = 0.0;      ///< 1000 / slowFrameMs: the 5th percentile of the frame rate
  double meanDrawCalls = 0.0;
  int maxDrawCalls = 0;
  double meanTriangles = 0.0;
  int maxTriangles = 0;
  double meanShadowTriangles = 0.0;
  double meanStateChanges = 0.0;
  double meanPassMilliseconds[render::kFramePassCount] = {};
};

/// Sums up frames (all zero for none).
ViewFrameSummary SummarizeFrames(std::span<const FrameSample> frames);

/// The report's lines of a view: "<view>: <frames> frames, <fps> fps (...), draw calls ...,
/// triangles ...", and with `passTimes` a second line of the mean time per pass.
std::string FormatFrameSummary(const std::string& view, const ViewFrameSummary& summary, bool passTimes = false);

/// Runs `zanfara --frame-stats SECONDS`: the menu for a few seconds, then a bot match (the
/// autopilot plays the user's avatar) for SECONDS of wall time after its kick-off countdown,
/// every frame drawn and swapped as fast as the machine can; prints both views' figures.
/// The window is shown on a display (Xvfb included) and offscreen without one. Returns the
/// exit code: 0, or 1 with a logged reason when no window or renderer can be made.
int RunFrameStats(const DesktopOptions& options, const HeadlessOptions& headless);

}  // namespace zf
