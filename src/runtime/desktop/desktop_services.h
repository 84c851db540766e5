#pragma once
// The platform services of the game on a desktop: Bullet physics, an audio device (OpenAL, or
// the null device), the synthesized clips, the input mapper fed by the window's events, the
// settings store, device information and an HTTP client. One frame runs them in the same order
// as the headless services, with the mapper's synthetic fingers laid down first and the
// listener placed at the main camera before the audio clock.

#include <memory>

#include "engine/engine.h"
#include "platform/audio.h"
#include "platform/http.h"
#include "platform/room.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "runtime/core/desktop_device.h"
#include "runtime/desktop/desktop_store_review.h"
#include "runtime/desktop/input_mapping.h"
#include "runtime/headless/file_resources.h"
#include "runtime/notify/desktop_notifications.h"
#include "runtime/physics/bullet_physics_world.h"

namespace zf {

class DesktopServices {
 public:
  /// Services on the given devices. A null `audio` plays on a silent device; a null `settings`
  /// keeps the settings in memory; a null `http` leaves the backend unreachable.
  DesktopServices(std::unique_ptr<IAudioDevice> audio, std::unique_ptr<ISettingsStore> settings,
                  std::unique_ptr<IHttpClient> http, int width, int height);
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  /// Puts every service into the world's services.
  void Install(World& world);
  /// Sends the statistics client's design events to the collector at `collectorUrl` (nothing
  /// without an HTTP client or an address).
  void UseCollector(const std::string& collectorUrl);
  /// Runs one frame of `seconds` of real time: the mapper's fingers for the frame, HTTP
  /// callbacks, the world's frame, the mapper's end-of-frame edges, then the listener at the
  /// main camera, the audio clock and the notifications that came due.
  void Frame(World& world, double seconds);

  BulletPhysicsWorld physics;
  /// A sound output device was given (false: the silent device plays instead).
  bool soundOutput = false;
  std::unique_ptr<IAudioDevice> audio;
  /// The clips the world plays: the synthesized ones shared by the process when null (the
  /// browser gives its own, whose sounds it makes after the first frame).
  const IClipLibrary* clips = nullptr;
  InputMapper input;
  std::unique_ptr<ISettingsStore> settings;
  std::unique_ptr<DesktopDeviceInfo> device;
  std::unique_ptr<IHttpClient> http;
  /// Local notifications through the desktop's notification service on the session bus.
  std::unique_ptr<DesktopNotificationService> notifications;
  /// Design events to the analytics collector; null without an HTTP client.
  std::unique_ptr<IStatistics> statistics;
  FileResources resources;
  std::unique_ptr<PolledStoreReview> storeReview;
  /// The app's room client (null without one, see runtime/headless/room_clients.h).
  std::unique_ptr<IRoomClientFactory> rooms;
};

}  // namespace zf
