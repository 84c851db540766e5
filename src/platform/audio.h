#pragma once

// Audio for the game: clips of PCM samples, a device that plays them as voices,
// and a library that finds clips by resource path. Game code sees only these
// types; the OpenAL device, the recording null device and the synthesized clips
// live in runtime/audio.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

/// A sound held in memory as signed 16-bit PCM, interleaved when it has more than one channel.
/// Clips are immutable once built and shared as `std::shared_ptr<const AudioClip>`.
struct AudioClip {
  std::string name;  ///< the clip's name inside its folder, e.g. "Game.Kick"
  int sampleRate = 44100;
  int channels = 1;
  std::vector<std::int16_t> samples;
  /// Length in frames of a clip kept without its samples (where nothing will ever play it, only
  /// its length matters); ignored when `samples` holds the sound.
  std::size_t frames = 0;

  /// Frames of sound: from the samples, or `frames` for a clip kept without them.
  std::size_t FrameCount() const {
    if (channels <= 0) return 0;
    return samples.empty() ? frames : samples.size() / static_cast<std::size_t>(channels);
  }
  /// Duration in seconds at pitch 1; 0 for an empty or malformed clip.
  float Length() const {
    if (sampleRate <= 0 || channels <= 0) return 0.0f;
    return static_cast<float>(FrameCount()) / static_cast<float>(sampleRate);
  }
};

using ClipPtr = std::shared_ptr<const AudioClip>;

/// Names one playing sound. A default id (value 0) means none. Ids are never reused while the
/// device lives, so an id whose voice has ended or been stopped is simply ignored by every call.
struct VoiceId {
  std::uint64_t value = 0;

  /// True when the id names a voice (it may still have ended since).
  explicit operator bool() const { return value != 0; }
  friend bool operator==(VoiceId, VoiceId) = default;
};

/// How a voice starts. Volume and pitch are linear factors (pitch 2 plays an octave up and
/// twice as fast).
struct VoiceParams {
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  float spatialBlend = 0.0f;  ///< 0 plays flat at the listener (UI, music); 1 is fully positional
  glm::vec3 position{0.0f};   ///< world position, used when spatialBlend > 0
};

/// Plays clips. Every call happens on the main thread.
class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;

  /// Starts `clip` with `params` and returns its id; returns none (and logs) for a null or empty
  /// clip, or when every voice is busy with a looping sound.
  virtual VoiceId Play(const ClipPtr& clip, const VoiceParams& params) = 0;
  /// Stops a voice at once. Ignored for none or a voice that has already ended.
  virtual void Stop(VoiceId voice) = 0;
  /// True while the voice is sounding; false for none, a stopped or an ended voice.
  virtual bool IsPlaying(VoiceId voice) const = 0;
  /// Changes a playing voice's volume (clamped to >= 0). Ignored for a stale id.
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  /// Changes a playing voice's pitch (clamped to a small positive minimum). Ignored for a stale id.
  virtual void SetPitch(VoiceId voice, float pitch) = 0;
  /// Moves a playing voice in the world. Ignored for a stale id.
  virtual void SetPosition(VoiceId voice, glm::vec3 position) = 0;
  /// Places the ear: world position and the unit forward and up directions it faces.
  virtual void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) = 0;
  /// Scales every voice (linear, clamped to >= 0).
  virtual void SetMasterVolume(float volume) = 0;
  /// Once per frame: releases the voices that have finished so their slots can be reused.
  virtual void Update() = 0;
};

/// Clips by resource path "<folder>/<clip name>", e.g. "Sounds/Game.Kick" or "Music/Red".
class IClipLibrary {
 public:
  virtual ~IClipLibrary() = default;

  /// Every clip directly inside `folder` (not in its sub-folders), ordered by name; empty and
  /// logged when the folder holds none.
  virtual std::vector<ClipPtr> Load(std::string_view folder) const = 0;
  /// The clip at `path`, or null when there is none (the caller decides whether that is an error).
  virtual ClipPtr Find(std::string_view path) const = 0;
};

}  // namespace zf
