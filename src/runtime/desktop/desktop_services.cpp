/*
 * Holds the services of a desktop game, lends them to a world and drives them once per frame. The
 * constructor fills in for a missing audio device or settings store, Install hands out raw
 * pointers, and Frame polls services around the world's step. UseCollector has to come before
 * Install, which copies the statistics pointer as it is at that moment.
 */
#include "runtime/desktop/desktop_services.h"

#include "engine/camera.h"
#include "platform/audio.h"
#include "platform/http.h"
#include "platform/room.h"
#include "runtime/audio/null_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/desktop/clipboard_share.h"
#include "runtime/headless/headless_services.h"
#include "runtime/headless/room_clients.h"
#include "runtime/net/collector_statistics.h"

namespace zf {

// Members are initialised in declaration order, so soundOutput must be declared ahead of audio,
// whose initialiser moves audioDevice away and leaves it null.
DesktopServices::DesktopServices(std::unique_ptr<IAudioDevice> audioDevice, std::unique_ptr<ISettingsStore> store,
                                 std::unique_ptr<IHttpClient> httpClient, int width, int height)
    : soundOutput(audioDevice != nullptr),
      audio(audioDevice ? std::move(audioDevice) : std::make_unique<NullAudioDevice>()),
      input(width, height),
      settings(store ? std::move(store) : std::make_unique<MemorySettingsStore>()),
      http(std::move(httpClient)) {
  // Needs settings to be in place already, because it reads its identifier from the store while
  // being constructed.
  device = std::make_unique<DesktopDeviceInfo>(*settings);
  notifications = std::make_unique<DesktopNotificationService>();
  storeReview = std::make_unique<DesktopStoreReview>(*settings, *device);
  InstallClipboardShare(*device);
  rooms = MakeRoomClientFactory();
}

void DesktopServices::UseCollector(const std::string& collectorUrl) {
  if (!http || collectorUrl.empty()) return;
  statistics = std::make_unique<CollectorStatistics>(*http, collectorUrl, device->deviceUniqueIdentifier());
}

DesktopServices::~DesktopServices() = default;

// The world doesn't own these pointers, so this object must outlive its use of them; http and
// statistics may be null.
void DesktopServices::Install(World& world) {
  Services& s = world.services();
  s.physics = &physics;
  s.audio = audio.get();
  s.soundOutput = soundOutput;
  s.clips = clips != nullptr ? clips : &SharedClipLibrary();
  s.input = &input;
  s.settings = settings.get();
  s.device = device.get();
  s.rooms = rooms.get();
  s.http = http.get();
  s.notifications = notifications.get();
  s.statistics = statistics.get();
  s.resources = &resources;
  s.storeReview = storeReview.get();
}

void DesktopServices::Frame(World& world, double seconds) {
  input.BeginFrame(static_cast<float>(seconds));
  if (http) http->Poll();
  storeReview->Poll();
  world.Step(seconds);
  input.EndFrame();
  // Done after the step, so the listener follows where the camera is now, not where it was a frame
  // ago.
  if (const Camera* camera = Camera::main(world)) {
    const Transform& t = camera->transform();
    audio->SetListener(t.position(), t.forward(), t.up());
  }
  audio->Update();
  notifications->Poll();
}

}  // namespace zf
