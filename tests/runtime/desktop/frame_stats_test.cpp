// The desktop game's frame statistics: how frames are summed up, and what a real match frame
// and the menu ask of the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/desktop_app.h"
#include "runner/desktop_app_stats.h"
#include "runner/screenshot.h"
#include "runtime/render/renderer.h"

namespace zf {
namespace {

std::vector<FrameSample> Frames(const std::vector<double>& ms, int draws = 10, int triangles = 100) {
  std::vector<FrameSample> out;
  for (double m : ms) out.push_back({m, draws, triangles});
  return out;
}

TEST(FrameSummary, GivesTheMeanRateTheSlowFramesAndTheExtremes) {
  struct Case {
    const char* name;
    std::vector<double> ms;
    double meanFps, meanMs, slowMs;
  };
  std::vector<double> ramp;
  for (int i = 1; i <= 100; ++i) ramp.push_back(i);
  std::vector<double> oneStall(19, 10.0);
  oneStall.push_back(50.0);
  std::vector<double> stalls(18, 10.0);
  stalls.push_back(40.0);
  stalls.push_back(60.0);
  for (const Case& c : {
           Case{"steady", std::vector<double>(10, 20.0), 50.0, 20.0, 20.0},
           // Nearest rank: of 20 frames the 19th slowest is the 95th percentile; one stall is not it.
           Case{"one stall in twenty", oneStall, 1000.0 * 20 / 240, 12.0, 10.0},
           Case{"two stalls in twenty", stalls, 1000.0 * 20 / 280, 14.0, 40.0},
           Case{"a ramp of 1..100 ms", ramp, 1000.0 * 100 / 5050, 50.5, 95.0},
           Case{"a single frame", {25.0}, 40.0, 25.0, 25.0},
       }) {
    SCOPED_TRACE(c.name);
    const ViewFrameSummary s = SummarizeFrames(Frames(c.ms));
    EXPECT_EQ(s.frames, static_cast<int>(c.ms.size()));
    EXPECT_NEAR(s.meanFps, c.meanFps, 1e-9);
    EXPECT_NEAR(s.meanFrameMs, c.meanMs, 1e-9);
    EXPECT_NEAR(s.slowFrameMs, c.slowMs, 1e-9);
    EXPECT_NEAR(s.slowFps, 1000.0 / c.slowMs, 1e-9);
  }
  const ViewFrameSummary none = SummarizeFrames({});
  EXPECT_EQ(none.frames, 0);
  EXPECT_EQ(none.meanFps, 0.0);
  EXPECT_EQ(none.maxDrawCalls, 0);
}

TEST(FrameSummary, CountsDrawsAndTrianglesAsMeanAndMax) {
  std::vector<FrameSample> f = {{10.0, 60, 30000}, {10.0, 70, 36000}, {10.0, 65, 33000}};
  f[1].stateChanges = 9;
  const ViewFrameSummary s = SummarizeFrames(f);
  EXPECT_DOUBLE_EQ(s.meanDrawCalls, 65.0);
  EXPECT_EQ(s.maxDrawCalls, 70);
  EXPECT_DOUBLE_EQ(s.meanTriangles, 33000.0);
  EXPECT_EQ(s.maxTriangles, 36000);
  EXPECT_DOUBLE_EQ(s.meanStateChanges, 3.0);
  const std::string line = FormatFrameSummary("match", s);
  EXPECT_EQ(line.rfind("match: 3 frames", 0), 0u) << line;
  EXPECT_NE(line.find("draw calls mean 65.0 max 70"), std::string::npos) << line;
  EXPECT_NE(line.find("triangles mean 33000 max 36000"), std::string::npos) << line;
  EXPECT_EQ(line.find("passes"), std::string::npos) << "no pass times unless asked";
  EXPECT_NE(FormatFrameSummary("match", s, true).find("match passes (ms): shadows"), std::string::npos);
}

// A view of the real game rendered once, after its moment.
class ViewDraws : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewDraws, StayWithinTheDrawCallBudget) {
  ScreenshotOptions o;
  o.view = GetParam();
  std::string error;
  auto session = ScreenshotSession::Create(o, error);
  if (!session && error.find("OpenGL") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(session->Advance(error)) << error;
  session->Render();
  const render::FrameStats& s = session->renderer().Stats();
  // The budget a phone allows a frame; the scene, the shadow map and the HUD all count.
  EXPECT_LT(s.drawCalls, 200);
  EXPECT_GE(s.sceneDrawCalls, 5) << "the scene is drawn";
  EXPECT_GE(s.overlayDrawCalls, 1) << "and the UI over it";
  EXPECT_GT(s.triangles, 1000);
  EXPECT_LT(s.triangles, 200000);
  if (std::string(GetParam()) == "match") {
    EXPECT_GE(s.shadowDrawCalls, 5) << "avatars, ball and goals cast shadows";
    EXPECT_GE(session->worldRenderer().stats().avatars, 10);
    EXPECT_LT(s.sceneDrawCalls * 3, s.instances) << "the avatars' parts share their draws";
  }
}

INSTANTIATE_TEST_SUITE_P(MenuAndMatch, ViewDraws, ::testing::Values("menu", "match"));

// A shown window is drawn into directly, a hidden one through the renderer's own target: the
// same moment reads back as the same picture either way. Needs a display (xvfb-run works).
TEST(ShownWindow, ReadsBackTheSamePictureAsAHiddenOne) {
  if (!HasDisplay())
    GTEST_SKIP() << "no display here to show a window on; ctest runs it again as ShownWindowUnderXvfb, on a "
                    "virtual display (xvfb-run)";
  const auto picture = [](bool hidden) {
    ScreenshotOptions o;
    o.view = "match";
    o.hiddenWindow = hidden;
    o.width = 640;
    o.height = 360;
    std::string error;
    auto session = ScreenshotSession::Create(o, error);
    EXPECT_TRUE(session) << error;
    if (!session || !session->Advance(error)) return render::Image{};
    return session->Render();
  };
  const render::Image shown = picture(false), hidden = picture(true);
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 360);
  ASSERT_EQ(shown.rgba.size(), hidden.rgba.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shown.rgba.size(); ++i)
    if (std::abs(int(shown.rgba[i]) - int(hidden.rgba[i])) > 2) ++differing;
  // The clouds drift with real time, so a few sky pixels may differ; nothing else.
  EXPECT_LT(differing, shown.rgba.size() / 200);
}

TEST(FrameStatsCommand, PrintsTheRendererAndBothViewsFigures) {
  DesktopOptions d;
  d.frameStatsSeconds = 0.5;
  d.passTimes = true;
  d.width = 640;
  d.height = 360;
  HeadlessOptions h;
  ::testing::internal::CaptureStdout();
  const int code = RunFrameStats(d, h);
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (code != 0 && out.empty()) GTEST_SKIP() << "no OpenGL context here";
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Frame stats at 640x360 on "), std::string::npos) << out;
  EXPECT_NE(out.find("quality (shadow map "), std::string::npos) << out;
  for (const char* view : {"\nmenu: ", "\nmatch: ", "\nmenu passes (ms): shadows ", "\nmatch passes (ms): shadows "})
    EXPECT_NE(out.find(view), std::string::npos) << view << " in\n" << out;
  // The match's line reports real frames with real draws.
  const std::size_t match = out.find("\nmatch: ");
  ASSERT_NE(match, std::string::npos);
  const int frames = std::stoi(out.substr(match + 8));
  EXPECT_GT(frames, 0);
  EXPECT_EQ(out.find("draw calls mean 0.0", match), std::string::npos) << out;
}

}  // namespace
}  // namespace zf
