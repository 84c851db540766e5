#include "runtime/desktop/desktop_services.h"

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/http.h"
#include "platform/room.h"
#include "runtime/audio/null_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/headless/headless_services.h"
#include "runtime/room/colyseus_client.h"

namespace zf {

DesktopServices::DesktopServices(std::unique_ptr<IAudioDevice> audioDevice, std::unique_ptr<ISettingsStore> store,
                                 std::unique_ptr<IHttpClient> httpClient, int width, int height)
    : audio(audioDevice ? std::move(audioDevice) : std::make_unique<NullAudioDevice>()),
      input(width, height),
      settings(store ? std::move(store) : std::make_unique<MemorySettingsStore>()),
      http(std::move(httpClient)) {
  device = std::make_unique<DesktopDeviceInfo>(*settings);
  rooms = MakeGameRoomClientFactory();
}

DesktopServices::~DesktopServices() = default;

void DesktopServices::Install(World& world) {
  Services& s = world.services();
  s.physics = &physics;
  s.audio = audio.get();
  s.clips = &SharedClipLibrary();
  s.input = &input;
  s.settings = settings.get();
  s.device = device.get();
  s.http = http.get();
  s.rooms = rooms.get();
}

void DesktopServices::Frame(World& world, double seconds) {
  input.BeginFrame(static_cast<float>(seconds));
  if (http) http->Poll();
  world.Step(seconds);
  input.EndFrame();
  if (const Camera* camera = Camera::main(world)) {
    const Transform& t = camera->transform();
    audio->SetListener(t.position(), t.forward(), t.up());
  }
  audio->Update();
}

}  // namespace zf
