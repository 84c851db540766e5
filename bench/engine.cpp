// The engine's own costs: dispatching one frame to many components, and running scheduled
// steps.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/engine.h"

namespace {

class Ticker : public zf::Component {
 public:
  int ticks = 0;

 protected:
  void Update() override { ++ticks; }
};

// One frame of a world with N active components spread over N/4 objects (a typical avatar has
// several components). Measures the whole frame: clocks, update and late-update dispatch.
void BM_FrameUpdateDispatch(benchmark::State& state) {
  zf::World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n / 4; ++i) {
    auto& o = world.CreateObject("Obj");
    for (int k = 0; k < 4; ++k) o.AddComponent<Ticker>();
  }
  world.time().SetFixedDeltaTime(0.0f);  // no physics: the dispatch alone
  world.Step(1.0 / 60);
  for (auto _ : state) world.Step(1.0 / 60);
  state.counters["components"] = static_cast<double>(world.componentCount());
  state.counters["ns_per_component"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdateDispatch)->Arg(1000)->Unit(benchmark::kMicrosecond);

class Scheduler : public zf::Component {
 public:
  int runs = 0;
};

// Scheduling and running steps: each frame 1,000 steps come due and 1,000 new ones are
// scheduled, so the pending set stays the size a busy match has.
void BM_ScheduledStepDispatch(benchmark::State& state) {
  zf::World world;
  auto& s = world.CreateObject("S").AddComponent<Scheduler>();
  world.time().SetFixedDeltaTime(0.0f);
  constexpr int kPerFrame = 1000;
  for (int i = 0; i < kPerFrame; ++i) s.Invoke("Step", 0.0, [&s] { ++s.runs; });
  for (auto _ : state) {
    world.Step(1.0 / 60);
    for (int i = 0; i < kPerFrame; ++i) s.Invoke("Step", 0.0, [&s] { ++s.runs; });
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPerFrame);
}
BENCHMARK(BM_ScheduledStepDispatch)->Unit(benchmark::kMicrosecond);

// An avatar-like tree: a root that moves every frame, a model below it with fifty cosmetic
// children and a dozen body points. Per frame: a write to the root's position and rotation,
// then `reads` rounds of reading the root's position and facing and three points' positions
// (game code asks for the same positions many times between two moves).
void BM_TransformWriteThenReads(benchmark::State& state) {
  const int reads = static_cast<int>(state.range(0));
  zf::World world;
  zf::GameObject& root = world.CreateObject("Avatar");
  zf::GameObject& model = world.CreateObject("Model", &root);
  model.transform().localPosition = zf::Vector3(0.0f, -1.0f, 0.0f);
  for (int i = 0; i < 50; ++i) world.CreateObject("Item", &model);
  std::vector<zf::Transform*> points;
  for (int i = 0; i < 12; ++i) {
    zf::GameObject& p = world.CreateObject("Point", &model);
    p.transform().localPosition = zf::Vector3(0.1f * static_cast<float>(i), 0.2f, 0.5f);
    points.push_back(&p.transform());
  }
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    root.transform().SetPosition(zf::Vector3(t, 1.0f, -t));
    root.transform().SetRotation(zf::math::YawRotation(t * 10.0f));
    zf::Vector3 sum(0.0f);
    for (int r = 0; r < reads; ++r) {
      sum += root.transform().position() + root.transform().forward();
      for (int i = 0; i < 3; ++i) sum += points[i]->position();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TransformWriteThenReads)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
