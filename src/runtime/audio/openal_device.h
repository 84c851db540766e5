#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"

namespace zf {

/// Tuning of the OpenAL device: the size of its voice pool and how positional voices fade with
/// distance (inverse-distance, clamped; distances in world units).
struct OpenALOptions {
  int voiceCount = 32;             ///< 1 to 255 voices sounding at once
  float referenceDistance = 6.0f;  ///< full volume up to this distance
  float rolloffFactor = 1.0f;      ///< how fast volume falls beyond it
  float maxDistance = 120.0f;      ///< no further fall beyond this
};

/// The audio device on OpenAL Soft: a fixed pool of sources, one buffer per clip (made the first
/// time the clip plays and kept, with the clip, until the device closes) and the listener.
/// World positions use the engine's axes (+x right, +y up, +z forward) and are converted to
/// OpenAL's right-handed axes by negating z. OpenAL cannot blend between flat and positional,
/// so a spatialBlend above 0 pans by position and scales the distance fall-off by the blend.
/// Stereo clips always play flat (OpenAL positions mono sources only). When the pool is full,
/// Play cuts off the oldest one-shot voice; looping voices are never cut.
class OpenALAudioDevice final : public IAudioDevice {
 public:
  /// Opens the default output device; null (with a log line) when there is none, and the game
  /// then plays on a NullAudioDevice.
  static std::unique_ptr<OpenALAudioDevice> Create(const OpenALOptions& options = {});
  /// Opens a device that plays into memory instead of a sound card (OpenAL Soft's
  /// ALC_SOFT_loopback): stereo float at `sampleRate`, mixed only when RenderSamples is called.
  /// Null (with a log line) when the extension or the format is unavailable.
  static std::unique_ptr<OpenALAudioDevice> CreateLoopback(int sampleRate, const OpenALOptions& options = {});
  ~OpenALAudioDevice() override;
  OpenALAudioDevice(const OpenALAudioDevice&) = delete;
  OpenALAudioDevice& operator=(const OpenALAudioDevice&) = delete;

  VoiceId Play(const ClipPtr& clip, const VoiceParams& params) override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetPitch(VoiceId voice, float pitch) override;
  /// Moves a positional voice; a flat voice (spatialBlend 0) stays at the listener.
  void SetPosition(VoiceId voice, glm::vec3 position) override;
  void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) override;
  void SetMasterVolume(float volume) override;
  void Update() override;

  /// Loopback devices only: mixes the next `frames` frames into `out`, which holds 2 × frames
  /// floats, left and right interleaved. On any other device `out` is filled with silence and
  /// an error is logged.
  void RenderSamples(float* out, int frames);
  /// True for a device made by CreateLoopback.
  bool IsLoopback() const;
  /// How many voices hold a sound (playing, or ended and not yet released by Update).
  int BusyVoices() const;

 private:
  struct Impl;
  struct Key {
    explicit Key() = default;
  };

 public:
  /// Made only by Create and CreateLoopback (the key is private).
  OpenALAudioDevice(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

/// The sound card's device, or a NullAudioDevice (after Create's log line) when none opens: what
/// the game plays on outside tests.
std::unique_ptr<IAudioDevice> CreateSystemAudioDevice(const OpenALOptions& options = {});

}  // namespace zf
