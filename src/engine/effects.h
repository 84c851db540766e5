#pragma once
// Sound and effect components: positional audio sources that play clips through the audio
// device, particle systems and ribbon trails that the renderer draws.

#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/audio.h"

namespace zf {

/// Plays a clip through the world's audio device at its object's position.
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  /// 0 plays flat (2D), 1 fully positional (3D).
  float spatialBlend = 0.0f;
  bool playOnAwake = false;
  /// Music follows the player's music volume, every other source the effects volume.
  bool isMusic = false;

  /// Plays the clip from its start; a sound still playing on this source is cut off.
  void Play();
  void Stop();
  bool isPlaying() const;
  /// Sets the volume of the sound that is playing too.
  void SetVolume(float v);
  /// The voice this source plays now (none before Play, after Stop and once its sound ended).
  VoiceId voice() const { return voice_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  VoiceId voice_;
  float appliedGain_ = 1.0f;
};

/// A particle effect drawn by the renderer. `effect` names the look ("Goal", "Charge",
/// "Energy", "Dust", ...); the renderer owns the particles themselves.
class ParticleSystem : public Component {
 public:
  std::string effect;
  float duration = 2.0f;
  bool loop = false;
  Color color{1.0f};
  float size = 1.0f;

  void Play();
  void Stop();
  bool isPlaying() const;
  /// Game time at which the last Play() started.
  double playStartTime() const { return playStart_; }
  /// Incremented at each Play(), so a renderer can restart its particles.
  uint32_t playCount() const { return playCount_; }

 private:
  bool playing_ = false;
  double playStart_ = 0.0;
  uint32_t playCount_ = 0;
};

/// A ribbon that follows its object; the renderer keeps the recent points.
class TrailRenderer : public Component {
 public:
  float time = 0.4f;
  float width = 0.3f;
  Color color{1.0f, 1.0f, 1.0f, 0.6f};
  bool emitting = true;
  /// Drops the ribbon so it starts again from the current position.
  void Clear() { ++clearCount_; }
  uint32_t clearCount() const { return clearCount_; }

 private:
  uint32_t clearCount_ = 0;
};

}  // namespace zf
