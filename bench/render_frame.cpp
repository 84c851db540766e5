// Cost of one match-view frame: pitch, goals, stands, ball with marker and trail, ten
// animated avatars, a charge effect and about thirty HUD texts, at 1280x720 offscreen.
//   BM_MatchFrameBuild    building and submitting the frame (the CPU work of the game side)
//   BM_MatchFrameIssue    the same plus EndFrame: every GL command issued, not waited for
//   BM_MatchFrameFinished the whole frame until the GPU (Mesa's llvmpipe here) has drawn it
//   BM_TenAvatarPoses     only the poses and part matrices of ten avatars
// The GL-bound ones use wall time, so their "fps" counter is frames per second of real time.
#include <memory>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "runtime/render/match_scene.h"
#include "runtime/render/window.h"

namespace {

using namespace zf::render;

struct Bench {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<testing::MatchScene> scene;
  ParticleSystem charge{ChargeEffect(), 1};
};

Bench* Shared() {
  static std::unique_ptr<Bench> bench = [] {
    auto b = std::make_unique<Bench>();
    WindowOptions o;
    o.width = 1280;
    o.height = 720;
    o.hidden = true;
    o.title = "bench_render_frame";
    b->window = Window::Create(o);
    if (b->window) b->renderer = Renderer::Create(*b->window);
    if (b->renderer) b->scene = std::make_unique<testing::MatchScene>(testing::MatchScene::Upload(*b->renderer));
    b->charge.Play({1.0f, 0.25f, 1.0f});
    return b;
  }();
  return bench->scene ? bench.get() : nullptr;
}

constexpr glm::ivec2 kViewport{1280, 720};

void BuildFrame(Bench& b, int frame) {
  Renderer& r = *b.renderer;
  const float t = static_cast<float>(frame) / 60.0f;
  r.BeginFrame(testing::MatchScene::MatchCamera(kViewport));
  Environment env = SkyPreset(SkyMaterial::Sunny);
  env.timeSeconds = t;
  r.SetEnvironment(env);
  b.scene->SubmitWorld(r);
  b.scene->SubmitPlayers(r, t);
  b.scene->SubmitBall(r, {1.0f, 0.25f, 1.0f});
  b.charge.Tick(1.0f / 60.0f);
  r.SubmitParticles(b.charge.Particles());
  b.scene->DrawHud(r, kViewport, frame);
}

void Report(benchmark::State& state, const Renderer& r) {
  const FrameStats& s = r.Stats();
  state.counters["drawCalls"] = s.drawCalls;
  state.counters["instances"] = s.instances;
  state.counters["triangles"] = s.triangles;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MatchFrameBuild(benchmark::State& state) {
  Bench* b = Shared();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    BuildFrame(*b, frame++);
    state.PauseTiming();
    b->renderer->EndFrame();
    glFinish();
    state.ResumeTiming();
  }
  const FrameStats& s = b->renderer->Stats();
  state.counters["drawCalls"] = s.drawCalls;
  state.counters["instances"] = s.instances;
}
BENCHMARK(BM_MatchFrameBuild)->Unit(benchmark::kMillisecond);

void BM_MatchFrameIssue(benchmark::State& state) {
  Bench* b = Shared();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    BuildFrame(*b, frame++);
    b->renderer->EndFrame();
    state.PauseTiming();
    glFinish();  // keep the GPU's queue from growing into the next timed frame
    state.ResumeTiming();
  }
  Report(state, *b->renderer);
}
BENCHMARK(BM_MatchFrameIssue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatchFrameFinished(benchmark::State& state) {
  Bench* b = Shared();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    BuildFrame(*b, frame++);
    b->renderer->EndFrame();
    glFinish();
  }
  Report(state, *b->renderer);
}
BENCHMARK(BM_MatchFrameFinished)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenAvatarPoses(benchmark::State& state) {
  Bench* b = Shared();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  std::vector<PartDraw> parts;
  const HumanoidLook look = HumanoidLook::ForSide("Red");
  float t = 0.0f;
  for (auto _ : state) {
    parts.clear();
    for (int i = 0; i < 10; ++i) {
      const HumanoidPose pose =
          BlendPoses(ComputePose("Run", t + 0.1f * static_cast<float>(i)), ComputePose("Sprint", t), 0.3f);
      BuildHumanoid(b->scene->humans, glm::mat4(1.0f), pose, look, parts);
    }
    benchmark::DoNotOptimize(parts.data());
    t += 0.016f;
  }
  state.counters["parts"] = static_cast<double>(parts.size());
}
BENCHMARK(BM_TenAvatarPoses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
