// The engine's own costs: dispatching one frame to many components, and running scheduled
// steps.
#include <benchmark/benchmark.h>

#include <cmath>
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

// An avatar's frame as the match has it: a skeleton nine levels deep from the root (hips,
// spine, chest, shoulder, upper arm, forearm, hand, and legs) with fifty cosmetic children on
// the model; per frame the animator writes every bone's rotation, the mover sets the root's
// position and facing, then the game reads a hand's and a foot's position, the chest's
// facing, maps a direction into the body's space and snaps a catcher under the root to the
// hand.
void BM_TransformAvatarFrame(benchmark::State& state) {
  zf::World world;
  zf::GameObject& root = world.CreateObject("Avatar");
  zf::GameObject& model = world.CreateObject("Model", &root);
  model.transform().localPosition = zf::Vector3(0.0f, -1.0f, 0.0f);
  for (int i = 0; i < 50; ++i) world.CreateObject("Item", &model);
  std::vector<zf::Transform*> bones;
  auto bone = [&](zf::GameObject& parent, float up) -> zf::GameObject& {
    zf::GameObject& b = world.CreateObject("Bone", &parent);
    b.transform().localPosition = zf::Vector3(0.05f, up, 0.02f);
    bones.push_back(&b.transform());
    return b;
  };
  zf::GameObject& hips = bone(model, 1.0f);
  zf::GameObject& chest = bone(bone(hips, 0.2f), 0.2f);
  zf::GameObject* hand = &chest;
  for (int i = 0; i < 4; ++i) hand = &bone(*hand, -0.25f);
  zf::GameObject* foot = &hips;
  for (int i = 0; i < 3; ++i) foot = &bone(*foot, -0.4f);
  bone(chest, 0.3f);  // the head
  zf::GameObject& catcher = world.CreateObject("Catcher", &root);
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    for (size_t i = 0; i < bones.size(); ++i)
      bones[i]->localRotation = zf::math::Euler(10.0f * std::sin(t + static_cast<float>(i)), 0.0f, 5.0f * t);
    root.transform().SetPosition(zf::Vector3(t, 0.0f, -t));
    root.transform().SetRotation(zf::math::YawRotation(t * 10.0f));
    zf::Vector3 sum = hand->transform().position() + foot->transform().position();
    sum += chest.transform().forward() + chest.transform().InverseTransformDirection(zf::Vector3(0.0f, 0.0f, 1.0f));
    catcher.transform().SetPosition(hand->transform().position());
    sum += catcher.transform().position();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TransformAvatarFrame);

}  // namespace

BENCHMARK_MAIN();
