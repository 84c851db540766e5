#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace zf {

/// An audio device that makes no sound: it records every voice it is asked to play, for tests
/// of game code and for the headless runner. Its clock moves only through Advance(); a one-shot
/// voice plays for its clip's length divided by its pitch, a looping one until stopped.
class NullAudioDevice final : public IAudioDevice {
 public:
  /// One call to Play, with the voice's current state.
  struct Voice {
    VoiceId id;
    std::string clipName;
    float clipLength = 0.0f;
    VoiceParams params;   ///< as given to Play
    float volume = 1.0f;  ///< current values, after SetVolume, SetPitch, SetPosition
    float pitch = 1.0f;
    glm::vec3 position{0.0f};
    double startTime = 0.0;
    std::optional<double> endTime;  ///< when it stopped or ran out; empty while playing
    bool stoppedByCall = false;     ///< ended by Stop rather than by running out
    double playedSeconds = 0.0;     ///< clip time covered so far
  };

  /// Room for the record of a whole match is taken up front, so a frame that plays a sound
  /// does not grow the record.
  NullAudioDevice() { voices_.reserve(kReservedVoices); }

  VoiceId Play(const ClipPtr& clip, const VoiceParams& params) override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) const override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetPitch(VoiceId voice, float pitch) override;
  void SetPosition(VoiceId voice, glm::vec3 position) override;
  void SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) override;
  void SetMasterVolume(float volume) override;
  /// Nothing to release: voices end inside Advance().
  void Update() override {}

  /// Moves the device's clock on by `seconds` (negative is treated as 0), ending the one-shot
  /// voices that run out on the way.
  void Advance(double seconds);
  /// The device's clock in seconds since it was made.
  double Now() const { return now_; }

  /// Every voice ever played, in order of Play calls.
  const std::vector<Voice>& Voices() const { return voices_; }
  /// The voice with this id, or null for none or an unknown id.
  const Voice* Find(VoiceId voice) const;
  /// The voices still sounding.
  std::vector<const Voice*> Playing() const;
  /// How many times a clip of this name was played.
  int PlayCount(std::string_view clipName) const;
  /// Forgets the recorded voices (the clock and ids go on).
  void Clear() {
    voices_.clear();
    live_.clear();
    firstId_ = nextId_;
  }

  glm::vec3 listenerPosition() const { return listenerPosition_; }
  glm::vec3 listenerForward() const { return listenerForward_; }
  glm::vec3 listenerUp() const { return listenerUp_; }
  float masterVolume() const { return masterVolume_; }

 private:
  Voice* FindPlaying(VoiceId voice);
  /// Where the voice with this id stands in `voices_`; `voices_.size()` for none.
  std::size_t SlotOf(VoiceId voice) const;

  static constexpr std::size_t kReservedVoices = 1024;  // a 240 s bot match plays about 600
  std::vector<Voice> voices_;
  /// Where the voices still sounding (or stopped since the last Advance) stand in `voices_`, in
  /// order of Play: the clock walks these, not every voice of the match.
  std::vector<std::size_t> live_;
  std::uint64_t nextId_ = 1;
  /// The id of `voices_[0]`: every Play that plays takes the next id, so a voice's place in
  /// `voices_` is its id less this.
  std::uint64_t firstId_ = 1;
  double now_ = 0.0;
  glm::vec3 listenerPosition_{0.0f};
  glm::vec3 listenerForward_{0.0f, 0.0f, 1.0f};
  glm::vec3 listenerUp_{0.0f, 1.0f, 0.0f};
  float masterVolume_ = 1.0f;
};

}  // namespace zf
