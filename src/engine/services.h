#pragma once
// The platform services that the app supplies to a world.

namespace zf {

class IPhysicsWorld;
class IAudioDevice;
class IClipLibrary;
class IInput;
class IHttpClient;
class ISettingsStore;
class IDeviceInfo;
class IRoomClientFactory;
class INotificationService;
class IStoreReview;
class IStatistics;
class IResources;
class IEffectsBackend;

/// The platform services that the app supplies to a world. Each may be absent; game code
/// checks before use. The world does not own them.
struct Services {
  IPhysicsWorld* physics = nullptr;
  IAudioDevice* audio = nullptr;
  const IClipLibrary* clips = nullptr;
  IInput* input = nullptr;
  IHttpClient* http = nullptr;
  ISettingsStore* settings = nullptr;
  IDeviceInfo* device = nullptr;
  IRoomClientFactory* rooms = nullptr;
  INotificationService* notifications = nullptr;
  IStoreReview* storeReview = nullptr;
  IStatistics* statistics = nullptr;
  IResources* resources = nullptr;
  IEffectsBackend* effects = nullptr;
};

}  // namespace zf
