#pragma once
// The sound pool: plays named clips of the "Sounds" folder on a small ring of positional
// audio sources, so controls and animation events can ask for a sound by its short name
// ("Kick" for the clip "Game.Kick"). The oldest source is reused, cutting off its sound.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation.h"
#include "engine/engine.h"

namespace zf {

struct AudioClip;
class AudioSource;

/// The resource folder the pool loads its clips from.
inline constexpr std::string_view SOUND_FOLDER = "Sounds";
/// The animation event that plays a sound; its text argument is the sound's name.
inline constexpr std::string_view PLAY_SOUND_EVENT = "PlaySound";

/// The name a clip is found under in a pool with `soundTag`: the clip's name with every
/// `soundTag` + "." removed ("Game.Kick" gives "Kick"); none when the clip's name does not
/// contain `soundTag` at all.
std::optional<std::string> SoundLibraryKey(std::string_view clipName, std::string_view soundTag);

class SoundListener : public Component, public IAnimationEventReceiver {
 public:
  /// Pitches are drawn uniformly from [1 - pitchModifier, 1 + pitchModifier].
  float pitchModifier = 0.1f;
  /// Only clips whose names contain this tag enter the library.
  std::string soundTag = "Game";
  /// Number of pooled sources made at start.
  int poolSize = 10;
  /// Sound name to clip, built at start.
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> soundLibrary;
  /// The pooled sources, children "PooledAudioSource_0" onward, made at start.
  std::vector<Ref<AudioSource>> pool;
  /// The pool source the next sound plays on.
  int nextAudioSourceIndex = 0;

  /// Plays the sound `name` on the next pooled source (cutting off what it still plays) at a
  /// random pitch, full volume and fully positional; logs "Sound not found: " + name when the
  /// library has no such sound.
  void PlaySound(std::string_view name);

  /// Handles the "PlaySound" event with the sound's name; other events are left to other
  /// receivers.
  bool OnAnimationEvent(std::string_view function, std::string_view argument) override;

 protected:
  /// Builds the library from the clip library's "Sounds" folder and makes the pool.
  void Start() override;
};

}  // namespace zf
