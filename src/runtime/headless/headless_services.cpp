/*
 * Owns the services of a windowless world and advances them in step with it. Install stores plain
 * pointers in the world, so this object must outlive the world's use of them, and Frame then runs
 * each tick.
 */
#include "runtime/headless/headless_services.h"

#include "runtime/headless/room_clients.h"

#include "platform/http.h"
#include "platform/room.h"
#include "runtime/audio/synth.h"

namespace zf {

const ClipLibrary& SharedClipLibrary() {
  static const ClipLibrary library = [] {
    ClipLibrary lib;
    AddSynthesizedClips(lib);
    return lib;
  }();
  return library;
}

const ClipLibrary& SilentClipLibrary() {
  static const ClipLibrary library = [] {
    ClipLibrary lib;
    AddSilentClips(lib);
    return lib;
  }();
  return library;
}

HeadlessServices::HeadlessServices(std::unique_ptr<IHttpClient> httpClient, std::unique_ptr<ISettingsStore> store)
    : settings(store ? std::move(store) : std::make_unique<MemorySettingsStore>()), http(std::move(httpClient)) {
  // Built on the settings store, which the initializer list has already filled, with an in-memory
  // one if none was given.
  device = std::make_unique<DesktopDeviceInfo>(*settings);
  rooms = MakeRoomClientFactory();
}

HeadlessServices::~HeadlessServices() = default;

void HeadlessServices::Install(World& world) {
  Services& s = world.services();
  s.physics = &physics;
  s.audio = &audio;
  // The null device only times its voices, so the clips need their lengths, not their sound.
  s.clips = &SilentClipLibrary();
  s.input = &input;
  s.settings = settings.get();
  s.device = device.get();
  s.http = http.get();
  s.notifications = notifications.get();
  s.resources = &resources;
  s.rooms = rooms.get();
}

void HeadlessServices::Frame(World& world, double seconds) {
  // Answers are delivered before the step, so the world can react to them in the same frame.
  if (http) http->Poll();
  world.Step(seconds);
  // Has to follow the step: clearing earlier would hide this frame's key edges and touches from
  // the world.
  input.EndFrame();
  audio.Advance(seconds);
  audio.Update();
  notifications->Poll();
}

}  // namespace zf
