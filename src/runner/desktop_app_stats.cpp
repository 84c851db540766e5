/*
 * Measures how fast the game draws and prints the figures. RunFrameStats opens one
 * ScreenshotSession, measures its menu, then starts a bot match in that same session and measures
 * it once the countdown has run. For each view, Measure takes one sample per drawn frame,
 * SummarizeFrames reduces the samples to means, maxima and a slow frame time, and
 * FormatFrameSummary turns those into text. A failure at any step of the session ends the run with
 * its reason logged.
 */
#include "runner/desktop_app_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/log.h"
#include "runner/desktop_app.h"
#include "runner/screenshot.h"
#include "runtime/render/renderer.h"
#include "runtime/render/window.h"

namespace zf {

namespace {

// The menu is measured for this long (it changes little); the match for the asked seconds.
constexpr double kMenuSeconds = 3.0;
// Frames run undrawn after the bot-match control: past the kick-off countdown, players moving.
constexpr int kCountdownFrames = 240;
// The share of frames slower than the reported slow frame time.
constexpr double kSlowShare = 0.05;

// Rounds rather than cuts: 59.96 with one decimal reads "60.0".
std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

using Clock = std::chrono::steady_clock;

/// Draws frames of the session's world until `seconds` of wall time have passed.
std::vector<FrameSample> Measure(ScreenshotSession& session, double seconds) {
  std::vector<FrameSample> samples;
  const auto started = Clock::now();
  for (;;) {
    const auto t0 = Clock::now();
    session.Frame();
    session.worldRenderer().Render(session.world());
    session.Present();
    const auto t1 = Clock::now();
    // The counters are read after the clock has stopped, so gathering them is not part of the
    // frame's time. They must be copied now, since they describe the frame just drawn.
    const render::FrameStats& stats = session.renderer().Stats();
    FrameSample f;
    f.milliseconds = std::chrono::duration<double, std::milli>(t1 - t0).count();
    f.drawCalls = stats.drawCalls;
    f.triangles = stats.triangles;
    f.shadowTriangles = stats.shadowTriangles;
    f.stateChanges = stats.programChanges + stats.textureBinds;
    std::copy(std::begin(stats.passMilliseconds), std::end(stats.passMilliseconds), f.passMilliseconds);
    samples.push_back(f);
    // Tested after the sample is stored, so even a length of zero gives one frame, and the last
    // frame may run past the limit.
    if (std::chrono::duration<double>(t1 - started).count() >= seconds) break;
  }
  return samples;
}

}  // namespace

ViewFrameSummary SummarizeFrames(std::span<const FrameSample> frames) {
  ViewFrameSummary s;
  if (frames.empty()) return s;
  s.frames = static_cast<int>(frames.size());
  // The sums are doubles because an int could overflow: a million triangles a frame over 3000
  // frames make three billion.
  double ms = 0.0, draws = 0.0, triangles = 0.0, shadowTriangles = 0.0, stateChanges = 0.0;
  double passes[render::kFramePassCount] = {};
  std::vector<double> times;
  times.reserve(frames.size());
  for (const FrameSample& f : frames) {
    ms += f.milliseconds;
    draws += f.drawCalls;
    triangles += f.triangles;
    shadowTriangles += f.shadowTriangles;
    stateChanges += f.stateChanges;
    for (int p = 0; p < render::kFramePassCount; ++p) passes[p] += f.passMilliseconds[p];
    s.maxDrawCalls = std::max(s.maxDrawCalls, f.drawCalls);
    s.maxTriangles = std::max(s.maxTriangles, f.triangles);
    times.push_back(f.milliseconds);
  }
  const double n = static_cast<double>(frames.size());
  s.seconds = ms / 1000.0;
  s.meanFrameMs = ms / n;
  // Frames over summed time, not the mean of each frame's own rate: frames of 10 ms and 30 ms give
  // 2 in 40 ms, so 50 fps, where averaging 100 and 33.3 would claim 66.7.
  s.meanFps = ms > 0.0 ? 1000.0 * n / ms : 0.0;
  s.meanDrawCalls = draws / n;
  s.meanTriangles = triangles / n;
  s.meanShadowTriangles = shadowTriangles / n;
  s.meanStateChanges = stateChanges / n;
  for (int p = 0; p < render::kFramePassCount; ++p) s.meanPassMilliseconds[p] = passes[p] / n;
  // The frame time that only the slowest 5 % of frames exceed (nearest rank).
  std::sort(times.begin(), times.end());
  // With 30 frames, 0.95 * 30 = 28.5 rounds up to rank 29, which is index 28 of the sorted times:
  // one frame is slower.
  const auto rank = static_cast<std::size_t>(std::ceil((1.0 - kSlowShare) * n));
  // Ranks count from 1, hence the subtraction. The clamp keeps the index inside the list, which
  // cannot be empty after the early return.
  s.slowFrameMs = times[std::clamp<std::size_t>(rank, 1, times.size()) - 1];
  s.slowFps = s.slowFrameMs > 0.0 ? 1000.0 / s.slowFrameMs : 0.0;
  return s;
}

// The text has no newline at its end; the caller adds it.
std::string FormatFrameSummary(const std::string& view, const ViewFrameSummary& s, bool passTimes) {
  std::string out = view + ": " + std::to_string(s.frames) + " frames in " + Fixed(s.seconds, 1) + " s, " +
                    Fixed(s.meanFps, 1) + " fps (mean frame " + Fixed(s.meanFrameMs, 2) + " ms; 95th percentile " +
                    Fixed(s.slowFrameMs, 2) + " ms, " + Fixed(s.slowFps, 1) + " fps), draw calls mean " +
                    Fixed(s.meanDrawCalls, 1) + " max " + std::to_string(s.maxDrawCalls) + ", triangles mean " +
                    Fixed(s.meanTriangles, 0) + " max " + std::to_string(s.maxTriangles) + " (shadow map " +
                    Fixed(s.meanShadowTriangles, 0) + "), state changes " + Fixed(s.meanStateChanges, 1);
  if (passTimes) {
    out += "\n" + view + " passes (ms):";
    // The index is cast to a FramePass for its name, so the enumerators have to run from 0 in the
    // order of the array.
    for (int p = 0; p < render::kFramePassCount; ++p)
      out += std::string(" ") + render::FramePassName(static_cast<render::FramePass>(p)) + " " +
             Fixed(s.meanPassMilliseconds[p], 2);
  }
  return out;
}

int RunFrameStats(const DesktopOptions& options, const HeadlessOptions& headless) {
  ScreenshotOptions so;
  so.view = "menu";
  so.width = options.width;
  so.height = options.height;
  // Seed and game time come from the headless options; size, quality and pass timing come from the
  // desktop ones.
  so.seed = headless.seed;
  so.gameTime = headless.gameTime;
  so.hiddenWindow = !HasDisplay();
  so.timePasses = options.passTimes;
  so.quality = options.renderQuality;
  std::string error;
  auto session = ScreenshotSession::Create(so, error);
  // Advance runs only if the session was made, and either failure leaves its reason in the same
  // string.
  if (!session || !session->Advance(error)) {
    Log::Error("Frame stats failed: " + error);
    return 1;
  }
  const glm::ivec2 size = session->window().DrawableSize();
  const bool light = session->renderer().Quality() == render::RenderQuality::Light;
  std::printf("Frame stats at %dx%d on %s, OpenGL %s, %s quality (shadow map %d)\n", size.x, size.y,
              session->window().VideoDriver().c_str(), session->window().GlDescription().c_str(),
              light ? "light" : "full", session->renderer().ShadowMapSize());
  const ViewFrameSummary menu = SummarizeFrames(Measure(*session, kMenuSeconds));
  std::printf("%s\n", FormatFrameSummary("menu", menu, options.passTimes).c_str());
  // Shows the menu's figures at once even when stdout is a pipe, before the longer wait for the
  // match.
  std::fflush(stdout);

  if (!session->StartBotMatch(error)) {
    Log::Error("Frame stats failed: " + error);
    return 1;
  }
  // These frames are neither drawn nor sampled, so the countdown has no part in the match's
  // figures.
  for (int i = 0; i < kCountdownFrames; ++i) session->Frame();
  const ViewFrameSummary match = SummarizeFrames(Measure(*session, options.frameStatsSeconds));
  std::printf("%s\n", FormatFrameSummary("match", match, options.passTimes).c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace zf
