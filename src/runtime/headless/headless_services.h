#pragma once
// The platform services of a world that runs without a window: Bullet physics, a recording
// audio device, the synthesized clips, scripted input, a settings store, device information
// and an HTTP client. Tests and the headless runner drive frames through Frame().

#include <memory>

#include "platform/engine.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/null_device.h"
#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/headless/scripted_input.h"
#include "runtime/physics/bullet_physics_world.h"

namespace zf {

class IHttpClient;

/// The synthesized clips, made once per process and shared (they never change).
const ClipLibrary& SharedClipLibrary();

class HeadlessServices {
 public:
  /// Services with an in-memory settings store. `http` may be null (no backend).
  explicit HeadlessServices(std::unique_ptr<IHttpClient> http = nullptr,
                            std::unique_ptr<ISettingsStore> settings = nullptr);
  ~HeadlessServices();

  /// Puts every service into the world's services.
  void Install(World& world);
  /// Runs one frame of `seconds` of real time: HTTP callbacks, the world's frame, then the
  /// per-frame edges of input and the audio clock.
  void Frame(World& world, double seconds);

  BulletPhysicsWorld physics;
  NullAudioDevice audio;
  ScriptedInput input;
  std::unique_ptr<ISettingsStore> settings;
  std::unique_ptr<DesktopDeviceInfo> device;
  std::unique_ptr<IHttpClient> http;
  /// Room clients for online play (each client is polled by whoever made it).
  std::unique_ptr<IRoomClientFactory> rooms;
};

}  // namespace zf
