// The physics of a match: one fixed step of the full scene (the ball with continuous
// collision, ten capsule avatars, the static pitch), the avatars' moves, and the catch query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "runtime/physics/bullet_physics_world.h"

namespace {

using zf::GameObject;
using zf::Vector3;

constexpr float kStep = 0.02f;
constexpr int kBallLayer = 8;
constexpr float kHalfLength = 20.0f;  // the pitch runs along x; goals at both ends
constexpr float kHalfWidth = 12.5f;
constexpr float kMouthHalfWidth = 1.45f;
constexpr float kMouthHeight = 2.82f;

// A 5-a-side pitch as the game builds it: ground, eight borders, two goals with posts,
// crossbar and net back, sides and roof; a ball; ten avatars.
struct MatchScene {
  zf::BulletPhysicsWorld physics;  // outlives the world
  zf::World world;
  GameObject* ball = nullptr;
  std::vector<zf::CharacterMover*> avatars;
  std::vector<Vector3> targets;
  uint64_t seed = 12345;

  MatchScene() {
    world.services().physics = &physics;
    Static("Ground", Vector3(0.0f), [](GameObject& o) { o.AddComponent<zf::GroundCollider>(); });
    const float t = 0.5f;
    const float h = 3.0f;
    for (float side : {-1.0f, 1.0f}) {
      // Long sides in two halves, ends in two pieces beside the goal mouth.
      for (float half : {-1.0f, 1.0f})
        Box("Border", {half * kHalfLength / 2, h / 2, side * (kHalfWidth + t / 2)}, {kHalfLength, h, t});
      const float endLength = kHalfWidth - kMouthHalfWidth;
      for (float half : {-1.0f, 1.0f})
        Box("Border", {side * (kHalfLength + t / 2), h / 2, half * (kMouthHalfWidth + endLength / 2)},
            {t, h, endLength});
      Goal(side);
    }
    ball = &Static("Ball", {0.0f, 0.22f, 0.0f}, [](GameObject& o) {
      o.layer = kBallLayer;
      auto& c = o.AddComponent<zf::SphereCollider>();
      c.radius = 0.22f;
      c.bounciness = 0.6f;
      auto& rb = o.AddComponent<zf::Rigidbody>();
      rb.mass = 0.45f;
      rb.drag = 0.3f;
      rb.continuous = true;
    });
    for (int i = 0; i < 10; ++i) {
      GameObject& a = Static("Avatar", {-8.0f + 1.7f * i, 0.0f, (i % 2 ? 3.0f : -3.0f)}, [](GameObject& o) {
        auto& m = o.AddComponent<zf::CharacterMover>();
        m.radius = 0.4f;
        m.height = 1.8f;
      });
      avatars.push_back(a.GetComponent<zf::CharacterMover>());
      targets.push_back(RandomPoint());
    }
    Kick();
  }

  template <class Configure>
  GameObject& Static(const char* name, const Vector3& p, Configure configure) {
    GameObject& o = world.CreateObject(name);
    o.SetActive(false);
    o.transform().SetPosition(p);
    configure(o);
    o.SetActive(true);
    return o;
  }

  void Box(const char* name, const Vector3& p, const Vector3& size) {
    Static(name, p, [&](GameObject& o) { o.AddComponent<zf::BoxCollider>().size = size; });
  }

  void Goal(float side) {
    const float x = side * kHalfLength;
    const float post = 0.06f;
    for (float z : {-kMouthHalfWidth - post, kMouthHalfWidth + post})
      Static("Post", {x, kMouthHeight / 2, z}, [&](GameObject& o) {
        auto& c = o.AddComponent<zf::CapsuleCollider>();
        c.radius = post;
        c.height = kMouthHeight;
      });
    Static("Crossbar", {x, kMouthHeight + post, 0.0f}, [&](GameObject& o) {
      o.transform().SetRotation(zf::math::Euler(90.0f, 0.0f, 0.0f));  // lying along z
      auto& c = o.AddComponent<zf::CapsuleCollider>();
      c.radius = post;
      c.height = 2 * kMouthHalfWidth + 4 * post;
    });
    const float depth = 1.2f;
    Box("Net", {x + side * depth, kMouthHeight / 2, 0.0f}, {0.05f, kMouthHeight, 2 * kMouthHalfWidth});
    for (float z : {-kMouthHalfWidth, kMouthHalfWidth})
      Box("Net", {x + side * depth / 2, kMouthHeight / 2, z}, {depth, kMouthHeight, 0.05f});
    Box("Net", {x + side * depth / 2, kMouthHeight, 0.0f}, {depth, 0.05f, 2 * kMouthHalfWidth});
  }

  float Random01() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(seed >> 40) / static_cast<float>(1ull << 24);
  }

  // Targets reach to the borders and the goal mouths, so that some runs end sliding along them.
  Vector3 RandomPoint() {
    return {(Random01() * 2 - 1) * (kHalfLength + 0.5f), 0.0f, (Random01() * 2 - 1) * (kHalfWidth + 0.5f)};
  }

  // A full-power shot from the centre spot in a random direction.
  void Kick() {
    auto& rb = *ball->GetComponent<zf::Rigidbody>();
    rb.Teleport({0.0f, 0.3f, 0.0f});
    rb.SetVelocity(Vector3(0.0f));
    const float a = Random01() * 6.2831853f;
    rb.AddImpulse(Vector3(std::cos(a), 0.1f, std::sin(a)) * 30.0f);
  }

  // A sprinting avatar covers 0.16 m per step; one held up by a wall or a post picks a new
  // point, as players and bots do.
  void MoveAvatars() {
    for (size_t i = 0; i < avatars.size(); ++i) {
      const Vector3 p = avatars[i]->transform().position();
      Vector3 to = targets[i] - p;
      to.y = 0.0f;
      if (glm::length(to) < 0.5f) {
        targets[i] = RandomPoint();
        continue;
      }
      const Vector3 want = glm::normalize(to) * 0.16f;
      const Vector3 made = avatars[i]->Move(want);
      if (glm::length(made) < 0.05f) targets[i] = RandomPoint();
    }
  }

  int QueryCatches() {
    int found = 0;
    for (zf::CharacterMover* a : avatars)
      found += static_cast<int>(
          physics.OverlapSphere(a->transform().position() + Vector3(0.0f, 0.9f, 0.0f), 2.0f, zf::LayerBit(kBallLayer))
              .size());
    return found;
  }
};

// One fixed step of the whole scene while the ball flies about at up to 67 m/s; it is kicked
// again every two seconds.
void BM_PhysicsStep(benchmark::State& state) {
  MatchScene scene;
  int steps = 0;
  for (auto _ : state) {
    scene.physics.Step(kStep);
    if (++steps % 100 == 0) scene.Kick();
  }
  state.counters["colliders"] = static_cast<double>(scene.physics.colliderCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// Everything physical in one frame of a match: ten avatar moves, the step, and ten catch
// queries (one per avatar).
void BM_MatchPhysicsFrame(benchmark::State& state) {
  MatchScene scene;
  int steps = 0;
  int found = 0;
  for (auto _ : state) {
    scene.MoveAvatars();
    scene.physics.Step(kStep);
    found += scene.QueryCatches();
    if (++steps % 100 == 0) scene.Kick();
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_MatchPhysicsFrame)->Unit(benchmark::kMicrosecond);

// One avatar's move (sliding along whatever it runs into).
void BM_MoverMove(benchmark::State& state) {
  MatchScene scene;
  for (auto _ : state) {
    scene.MoveAvatars();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10);
}
BENCHMARK(BM_MoverMove)->Unit(benchmark::kMicrosecond);

// The worst case of a move: an avatar pressing diagonally into a border, sliding along it.
void BM_MoverSlideAlongBorder(benchmark::State& state) {
  MatchScene scene;
  zf::CharacterMover& m = *scene.avatars[0];
  m.transform().SetPosition({0.0f, 0.0f, kHalfWidth - 0.45f});
  float dir = 1.0f;
  for (auto _ : state) {
    m.Move({dir * 0.11f, 0.0f, 0.11f});
    if (std::abs(m.transform().position().x) > kHalfLength - 3.0f) dir = -dir;
  }
}
BENCHMARK(BM_MoverSlideAlongBorder)->Unit(benchmark::kMicrosecond);

// The worst frame: all ten avatars pressing diagonally into the long borders at once, with the
// step and the catch queries.
void BM_MatchPhysicsFrameAllSliding(benchmark::State& state) {
  MatchScene scene;
  for (size_t i = 0; i < scene.avatars.size(); ++i) {
    const float side = i % 2 ? 1.0f : -1.0f;
    scene.avatars[i]->transform().SetPosition(
        {-15.0f + 3.0f * static_cast<float>(i), 0.0f, side * (kHalfWidth - 0.45f)});
  }
  float dir = 1.0f;
  int steps = 0;
  int found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < scene.avatars.size(); ++i) {
      const float side = i % 2 ? 1.0f : -1.0f;
      scene.avatars[i]->Move({dir * 0.11f, 0.0f, side * 0.11f});
    }
    scene.physics.Step(kStep);
    found += scene.QueryCatches();
    if (++steps % 50 == 0) dir = -dir;
    if (steps % 100 == 0) scene.Kick();
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_MatchPhysicsFrameAllSliding)->Unit(benchmark::kMicrosecond);

// One catch query: the sphere of reach around an avatar, on the ball's layer.
void BM_OverlapSphere(benchmark::State& state) {
  MatchScene scene;
  const Vector3 centre(0.5f, 0.9f, 0.0f);
  for (auto _ : state) {
    auto found = scene.physics.OverlapSphere(centre, 2.0f, zf::LayerBit(kBallLayer));
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_OverlapSphere)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
