#pragma once
// A small world for the simulation's own tests (zf_sim_tests): the real engine with Bullet
// physics, a recording audio device with the clips' lengths, and an in-memory settings store.
// No input, HTTP, rooms or notifications: what the ball and the bots need and nothing of the
// headless app. Step frames with Step(), RunFor() or RunUntil().

#include <string>

#include "engine/engine.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/null_device.h"
#include "runtime/audio/synth.h"
#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/physics/bullet_physics_world.h"

namespace zf::test {

class SimWorld {
 public:
  struct Parts {
    Parts() { AddSilentClips(clips); }
    BulletPhysicsWorld physics;
    NullAudioDevice audio;
    ClipLibrary clips;
    MemorySettingsStore settings;
    DesktopDeviceInfo device{settings};
  };

  explicit SimWorld(uint64_t seed = 1) : world(seed) {
    Services& s = world.services();
    s.physics = &services.physics;
    s.audio = &services.audio;
    s.clips = &services.clips;
    s.settings = &services.settings;
    s.device = &services.device;
  }

  /// One frame of `seconds` real time (default 1/60 s).
  void Step(double seconds = kFrame) {
    world.Step(seconds);
    services.audio.Advance(seconds);
    services.audio.Update();
  }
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

  Parts services;  // declared first: it outlives the world
  World world;
};

}  // namespace zf::test
