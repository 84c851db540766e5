#pragma once
// A small world for game tests: the real engine with Bullet physics, a recording audio
// device, scripted input and an in-memory settings store. Build the least scene a behaviour
// needs on top of it and step frames with Step() or RunFor().

#include <memory>

#include "engine/engine.h"
#include "platform/http.h"
#include "runtime/headless/headless_services.h"

namespace zf::test {

class TestWorld {
 public:
  explicit TestWorld(uint64_t seed = 1, std::unique_ptr<IHttpClient> http = nullptr)
      : services(std::move(http)), world(seed) {
    services.Install(world);
  }

  /// One frame of `seconds` real time (default 1/60 s).
  void Step(double seconds = kFrame) { services.Frame(world, seconds); }
  /// Frames of `frame` seconds until `seconds` of real time have passed.
  void RunFor(double seconds, double frame = kFrame) {
    const double end = world.time().realTime() + seconds - 1e-9;
    while (world.time().realTime() < end) Step(frame);
  }
  /// Steps until `done()` holds or `maxSeconds` of real time passed; returns whether it held.
  template <class F>
  bool RunUntil(F done, double maxSeconds, double frame = kFrame) {
    const double end = world.time().realTime() + maxSeconds;
    while (!done()) {
      if (world.time().realTime() >= end) return false;
      Step(frame);
    }
    return true;
  }

  GameObject& Create(std::string name, GameObject* parent = nullptr) {
    return world.CreateObject(std::move(name), parent);
  }

  static constexpr double kFrame = 1.0 / 60.0;

  HeadlessServices services;  // declared first: it outlives the world
  World world;
};

}  // namespace zf::test
