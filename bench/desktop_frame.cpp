// One frame of the match view as the desktop game draws it, at 1280x720, with ten animated
// avatars: the real views, driven by the autopilot past the kick-off countdown.
//   BM_DesktopMatchFrameCpu    the world renderer's walk, every submission and the UI: all of
//                              the frame's CPU work except the renderer's EndFrame (GL)
//   BM_DesktopMatchFrameDrawn  the same plus EndFrame and the window's swap: a drawn frame
//   BM_DesktopMatchFrameWhole  a whole app frame: the game's own frame too, then the drawn frame
// Between timed frames the game moves on (untimed), so the avatars animate; the iterations are
// fixed so that all three stay inside the 240 s match. The drawn ones use
// wall time: their "fps" counter is the frame rate the game reaches on this machine. On a
// display (xvfb-run included) the window is shown and swapped; without one it is offscreen.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "runner/desktop_app.h"
#include "runner/screenshot.h"
#include "runtime/render/renderer.h"

namespace {

using zf::ScreenshotSession;

ScreenshotSession* Shared(std::string& error) {
  static std::string failure;
  static std::unique_ptr<ScreenshotSession> session = [] {
    zf::ScreenshotOptions o;
    o.view = "match";
    o.frames = 360;
    o.hiddenWindow = !zf::HasDisplay();
    auto s = ScreenshotSession::Create(o, failure);
    if (s && !s->Advance(failure)) s.reset();
    return s;
  }();
  error = failure;
  return session.get();
}

void Counters(benchmark::State& state, ScreenshotSession& s) {
  const auto& stats = s.worldRenderer().stats();
  state.counters["avatars"] = stats.avatars;
  state.counters["meshes"] = stats.meshes;
  state.counters["texts"] = stats.texts;
  const auto& frame = s.renderer().Stats();
  state.counters["draws"] = frame.drawCalls;
  state.counters["triangles"] = frame.triangles;
  state.counters["shadowTriangles"] = frame.shadowTriangles;
}

void BM_DesktopMatchFrameCpu(benchmark::State& state) {
  std::string error;
  ScreenshotSession* s = Shared(error);
  if (!s) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    s->worldRenderer().Submit(s->world());
    state.PauseTiming();
    s->renderer().EndFrame();
    s->Frame();
    state.ResumeTiming();
  }
  Counters(state, *s);
}
BENCHMARK(BM_DesktopMatchFrameCpu)->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_DesktopMatchFrameDrawn(benchmark::State& state) {
  std::string error;
  ScreenshotSession* s = Shared(error);
  if (!s) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    s->worldRenderer().Render(s->world());
    s->Present();
    state.PauseTiming();
    s->Frame();
    state.ResumeTiming();
  }
  Counters(state, *s);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DesktopMatchFrameDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_DesktopMatchFrameWhole(benchmark::State& state) {
  std::string error;
  ScreenshotSession* s = Shared(error);
  if (!s) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    s->Frame();
    s->worldRenderer().Render(s->world());
    s->Present();
  }
  Counters(state, *s);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DesktopMatchFrameWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
