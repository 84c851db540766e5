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
  /// The player's mix: gains (0 to 1) of the audio sources marked as music and of all others.
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
  /// The player can hear the game: false where no sound output device could be opened (the
  /// sounds then play on a silent device, and the menu and the volume controls say so).
  bool soundOutput = true;
  /// Something draws this world's frames. A headless match clears it: components then leave
  /// work that only shows on screen (markers, labels, the ball's roll) undone.
  bool screenShown = true;
};

}  // namespace zf
