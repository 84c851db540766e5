#include "runtime/headless/headless_services.h"

#include "platform/http.h"
#include "platform/room.h"
#include "runtime/audio/synth.h"
#include "runtime/room/colyseus_client.h"

namespace zf {

const ClipLibrary& SharedClipLibrary() {
  static const ClipLibrary library = [] {
    ClipLibrary lib;
    AddSynthesizedClips(lib);
    return lib;
  }();
  return library;
}

HeadlessServices::HeadlessServices(std::unique_ptr<IHttpClient> httpClient, std::unique_ptr<ISettingsStore> store)
    : settings(store ? std::move(store) : std::make_unique<MemorySettingsStore>()), http(std::move(httpClient)) {
  device = std::make_unique<DesktopDeviceInfo>(*settings);
  rooms = MakeGameRoomClientFactory();
}

HeadlessServices::~HeadlessServices() = default;

void HeadlessServices::Install(World& world) {
  Services& s = world.services();
  s.physics = &physics;
  s.audio = &audio;
  s.clips = &SharedClipLibrary();
  s.input = &input;
  s.settings = settings.get();
  s.device = device.get();
  s.http = http.get();
  s.rooms = rooms.get();
}

void HeadlessServices::Frame(World& world, double seconds) {
  if (http) http->Poll();
  world.Step(seconds);
  input.EndFrame();
  audio.Advance(seconds);
  audio.Update();
}

}  // namespace zf
